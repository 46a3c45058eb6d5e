#pragma once
// Custom URI schemes the pages reach besides the page scheme (the image scheme).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quenlow::platform {

// The answer of a scheme, produced without raising.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes "Content-Type"
  std::string body;
};
using SchemeHandler = std::function<SchemeResponse(const std::string& uri)>;

class Schemes {
 public:
  virtual ~Schemes() = default;
  // Reachable from every window's page; registered before the loop runs.
  virtual void add(const std::string& scheme, SchemeHandler handler) = 0;
};

}  // namespace quenlow::platform
