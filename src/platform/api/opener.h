#pragma once
// The system's default handlers for addresses and files; never through a shell.
#include <string>
#include <vector>

#include "core/result.h"

namespace quenlow::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status<std::string> open_url(const std::string& url) = 0;
  // Shows the items selected in the file manager (or opens the folder of the first).
  virtual Status<std::string> reveal_items(const std::vector<std::string>& paths) = 0;
  // A local file with its default application.
  virtual Status<std::string> open_file(const std::string& path) = 0;
  // A local file with the application of a .desktop file.
  virtual Status<std::string> open_file_with(const std::string& path, const std::string& app) = 0;
  // A quick preview of a local file; returns without waiting for the preview to close.
  virtual Status<std::string> preview_file(const std::string& path) = 0;
};

}  // namespace quenlow::platform
