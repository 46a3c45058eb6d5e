#pragma once
// The tray icon and the menu it opens.
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quenlow::platform {

struct TrayItem {
  std::string id;
  std::string text;
};

// The tray icon: its id, its image (PNG bytes) and the items of the menu it opens.
struct TraySpec {
  std::string id;
  std::string png;
  std::vector<TrayItem> items;
};

// Called on the main thread with the id of the clicked item.
using ItemHandler = std::function<void(const std::string& id)>;

// Main thread.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual Status<std::string> create(const TraySpec& spec, ItemHandler on_item) = 0;
  virtual Status<std::string> set_item_text(const std::string& id, const std::string& text) = 0;
};

}  // namespace quenlow::platform
