#pragma once
// File dialogs.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenlow::platform {

struct DialogRequest {
  std::string title;
  bool directory = false;
  bool multiple = false;
  bool save = false;
  std::optional<std::string> default_path;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;  // name, extensions
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Answers the chosen paths, or nothing when cancelled.
  virtual std::optional<std::vector<std::string>> choose_files(const DialogRequest& req) = 0;
};

}  // namespace quenlow::platform
