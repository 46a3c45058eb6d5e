/*
 * Fills in the application's fixed settings and decides which platform-service commands a window
 * may call. The two halves are independent: build_config returns a fresh value on each call, while
 * the permissions live in function-local statics built on first use. A permission check runs from
 * command_allowed to capability_list, which flattens the grouped table once into sorted full
 * names, and ends in a binary search of that list.
 */
#include "shell/config.h"

#include <algorithm>
#include <set>
#include <utility>

#ifndef QUENLOW_UPDATE_ENDPOINT
// Takes effect only when the build does not define the macro itself; the value must be a string
// literal, as it is placed directly in the updater options.
#define QUENLOW_UPDATE_ENDPOINT ""
#endif
#ifndef QUENLOW_UPDATE_PUBKEY
#define QUENLOW_UPDATE_PUBKEY ""
#endif

namespace quenlow::shell {

Config build_config(const std::string& identifier) {
  Config c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = identifier;
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};

  auto& w = c.main_window;
  w.label = "main";
  w.page = "index.html";
  w.title = "quenlow";
  w.width = 1280;
  w.height = 832;
  w.min_width = 960;
  w.min_height = 640;
  w.visible = false;  // the interface shows it
  w.focus = true;
  w.center = false;
  w.resizable = true;
  w.decorations = true;
  w.transparent = true;
  w.always_on_top = false;
  w.all_workspaces = false;
  // Painted on the processor until a view needs WebGL (the page then asks for
  // accelerate_window): the GL context and its buffers are most of an idle web process.
  w.accelerated = false;
  w.theme = "dark";

  // The braces decide the JSON shape: a list made up of pairs that begin with a text becomes an
  // object, while a list holding just a text becomes an array. So "schemes" and "endpoints" are
  // arrays even with one element, and dropping the inner braces would turn them into plain
  // strings.
  c.deep_link_options = {{"desktop", {{"schemes", {"quenlow"}}}}};
  c.updater_options = {{"endpoints", {QUENLOW_UPDATE_ENDPOINT}}, {"pubkey", QUENLOW_UPDATE_PUBKEY}};
  return c;
}

namespace {

// Grouped by service for reading; the order here has no effect, because capability_list sorts the
// joined names. The views point at string literals, so they stay valid for the whole run. A
// command added here becomes callable from both admitted windows, as the table has no column for
// the window.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& capability_table() {
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "platform_version"}},
      {"deep-link", {"get_current"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"global-shortcut", {"is_registered", "register", "unregister", "unregister_all"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission",
        "show"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"sql", {"close", "execute", "load", "select"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_focus",
        "set_size",
        "show",
        "start_dragging",
        "theme",
        "title"}},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& capability_list() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    // Service "app" with command "version" becomes "plugin:app|version".
    for (const auto& [service, commands] : capability_table())
      for (auto cmd : commands)
        out.push_back("plugin:" + std::string(service) + "|" + std::string(cmd));
    // The binary search in command_allowed needs this order. The table does not supply it: under
    // "app", "version" stands before "platform_version".
    std::sort(out.begin(), out.end());
    return out;
  }();
  return list;
}

// The label is checked first, so any other window is refused whatever it asks for. The command
// must then equal a full name byte for byte: "plugin:dialog|open" passes, while "open" or
// "plugin:dialog|*" does not.
bool command_allowed(const std::string& label, const std::string& command) {
  if (label != "main" && label != "capture") return false;
  const auto& list = capability_list();
  return std::binary_search(list.begin(), list.end(), command);
}

}  // namespace quenlow::shell
