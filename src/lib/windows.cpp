/*
 * Describes the capture panel, brings up the main window and builds the running application's
 * parts in a fixed order. Setup stops at the first failure of panel, menu or tray, so the
 * listeners start only once all three exist.
 */
#include "lib/windows.h"

#include "lib/config.h"
#include "lib/control_socket.h"
#include "lib/menus.h"
#include "lib/notifications.h"
#include "lib/quick_capture.h"
#include "lib/startup.h"

namespace quenlow::app {

platform::WindowSpec capture_panel_spec() {
  platform::WindowSpec w;
  w.label = "capture";
  w.page = "index.html";
  w.title = "quenlow";
  w.width = 680;
  w.height = 200;
  // Created hidden, so building it during setup puts nothing on screen.
  w.visible = false;
  w.focus = true;
  w.center = true;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.all_workspaces = true;
  w.skip_taskbar = true;
  w.shadow = false;
  w.theme = "dark";
  return w;
}

void show_main_window(Host& host) {
  auto& p = host.platform();
  p.run_on_main([&p] {
    // Tested inside the task, so it reflects the moment the task runs, not the moment it was
    // queued.
    if (!p.has_window("main")) return;
    // Showing also restores a minimized window.
    (void)p.show_window("main");
    (void)p.focus_window("main");
  });
}

Status<std::string> run_setup(Host& host, const SetupRecord& record) {
  auto& p = host.platform();
  // The capture panel before anything else. Activation policies and the windows'
  // visual-effect materials have no counterpart on Linux desktops.
  auto panel = p.create_window(capture_panel_spec());
  // Returned as it is; nothing after the panel is attempted.
  if (!panel.ok()) return panel;
  auto menu = build_app_menu(host, {std::string(kProductName), std::string(kVersion)});
  if (!menu.ok()) return menu;
  if (record.no_active_workspace) {
    (void)p.show_window("main");
    (void)p.focus_window("main");
  }
  auto tray = build_tray(host, record.not_production);
  if (!tray.ok()) return tray;
  start_ipc_listener(host, record.socket_path);
  listen_for_deep_links(host);
  install_click_delegate(host);
  return ok();
}

void end_setup(Host& host) { release_link(host); }

}  // namespace quenlow::app
