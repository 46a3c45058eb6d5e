#pragma once
// The application menu and the tray icon with its menu ("Capture", "Show Window", "Quit"),
// and the command that shows the capture shortcut in the tray's "Capture" item.
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "core/result.h"
#include "platform/api/platform.h"

namespace quenlow::shell {

inline constexpr std::string_view kTrayId = "corvel-tray";

// The submenu titled with the product name: About, Hide and Quit, with separators. The
// system's Services submenu and Hide Others have no counterpart on Linux desktops.
platform::AppMenu app_menu_model(const std::string& product_name);
Status<std::string> build_app_menu(Host& host, const platform::AboutInfo& about);

// The three tray items in order, with their starting texts.
std::vector<platform::TrayItem> tray_items();
// The embedded tray image: the filled mark in production, the outlined one in other builds.
std::string tray_image(bool not_production);
// A PNG signature followed by its header chunk.
bool is_png(std::string_view bytes);
Status<std::string> build_tray(Host& host, bool not_production);

// "Capture", or "Capture  ({keys})" with the trimmed keys (two blanks before the parenthesis).
std::string capture_item_text(const std::optional<std::string>& keys);

// set_capture_menu_shortcut.
void register_menu_commands(Host& host);

}  // namespace quenlow::shell
