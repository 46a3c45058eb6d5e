#pragma once
// What the window system holds of a window, for checks.
#include <optional>
#include <string>

#include "core/json.h"

namespace quenlow::platform {

class Introspection {
 public:
  virtual ~Introspection() = default;
  // {"visible", "width", "height", "decorated", "keepAbove", "sticky", "skipTaskbar",
  // "transparent", "accelerated"}. Main thread.
  virtual std::optional<Json> window_properties(const std::string& label) const = 0;
};

}  // namespace quenlow::platform
