#pragma once
// The application menu as the desktop offers it, and the standard About panel.
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/api/tray.h"

namespace quenlow::platform {

// One entry of the application menu: an item with an id, or a separator.
struct MenuItem {
  std::string id;
  std::string text;
  bool separator = false;
};

// The application's menu: one submenu titled with the product name.
struct AppMenu {
  std::string title;
  std::vector<MenuItem> items;
};

// What the standard About panel shows.
struct AboutInfo {
  std::string name;
  std::string version;
};

// Main thread.
class Menu {
 public:
  virtual ~Menu() = default;
  virtual Status<std::string> set(const AppMenu& menu, ItemHandler on_item) = 0;
  virtual void show_about(const AboutInfo& about) = 0;
};

}  // namespace quenlow::platform
