#include "shell/setup.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "shell/config.h"
#include "shell/control_socket.h"
#include "shell/menus.h"
#include "shell/notifications.h"
#include "shell/quick_capture.h"
#include "shell/windows.h"

namespace quenlow::app {

Status<std::string> run_setup(Host& host, const SetupRecord& record) {
  auto& p = host.platform();
  // The capture panel before anything else. Activation policies and the windows'
  // visual-effect materials have no counterpart on Linux desktops.
  TRY(p.windows().create(capture_panel_spec()));
  // Its page loads when the main window's page marks its memo list whole, when a capture
  // shows the panel, or at the latest after a few seconds (a main window started hidden
  // paints nothing, and one without a workspace shows no list).
  try {
    std::thread([link = link_for(host)] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      link->with([](Host& h) { load_capture_panel(h); });
    }).detach();
  } catch (const std::system_error&) {
    stop_program("failed to spawn thread");
  }
  TRY(build_app_menu(host, {std::string(kProductName), std::string(kVersion)}));
  if (record.no_active_workspace) {
    (void)p.windows().show("main");
    (void)p.windows().focus("main");
  }
  TRY(build_tray(host, record.not_production));
  start_ipc_listener(host, record.socket_path);
  listen_for_deep_links(host);
  install_click_delegate(host);
  return ok();
}

void end_setup(Host& host) { release_link(host); }

}  // namespace quenlow::app
