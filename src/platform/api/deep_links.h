#pragma once
// Addresses the system hands to the application (deep links).
#include <functional>
#include <string>
#include <vector>

namespace quenlow::platform {

class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  // Called on the main thread.
  virtual void on_open_urls(std::function<void(const std::vector<std::string>& urls)> handler) = 0;
};

}  // namespace quenlow::platform
