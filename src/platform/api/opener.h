#pragma once
// The system's default handlers for addresses and files; never through a shell.
#include <string>

#include "core/result.h"

namespace quenlow::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status<std::string> open_url(const std::string& url) = 0;
  virtual Status<std::string> reveal_item(const std::string& path) = 0;
};

}  // namespace quenlow::platform
