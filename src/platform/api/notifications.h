#pragma once
// Notifications through the desktop's notification server.
#include <functional>
#include <string>

#include "core/result.h"

namespace quenlow::platform {

// Main thread. A click on a notification (its default action) calls the click handler on
// the main thread.
class Notifications {
 public:
  virtual ~Notifications() = default;
  virtual Status<std::string> show(const std::string& title, const std::string& body) = 0;
  virtual void on_clicked(std::function<void()> handler) = 0;
  virtual bool server_available() = 0;
};

}  // namespace quenlow::platform
