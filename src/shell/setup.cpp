#include "shell/setup.h"

#include <chrono>
#include <map>
#include <system_error>
#include <thread>

#include "shell/config.h"
#include "shell/control_socket.h"
#include "shell/menus.h"
#include "shell/notifications.h"
#include "shell/quick_capture.h"
#include "shell/windows.h"

namespace quenlow::shell {

namespace {

// Setup records of hosts whose setup has not finished; touched on the main thread only.
std::map<const Host*, SetupRecord>& unfinished() {
  static std::map<const Host*, SetupRecord> records;
  return records;
}

// The capture panel, the menus, the tray and the control socket: nothing the main window's
// first frame shows. Built on the main thread, as the window system wants.
Status<std::string> build_the_rest(Host& host, const SetupRecord& record) {
  auto& p = host.platform();
  // Activation policies and the windows' visual-effect materials have no counterpart on Linux
  // desktops.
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
  TRY(build_tray(host, record.not_production));
  start_ipc_listener(host, record.socket_path);
  return ok();
}

}  // namespace

Status<std::string> run_setup(Host& host, const SetupRecord& record) {
  auto& p = host.platform();
  // The main window's page is loading: with no workspace it shows at once. Deep links and
  // notification clicks are listened for now, so none that comes with the launch is lost.
  if (record.no_active_workspace) {
    (void)p.windows().show("main");
    (void)p.windows().focus("main");
  }
  listen_for_deep_links(host);
  install_click_delegate(host);
  // The rest waits for the main window's start-up: built now, it holds this thread while the
  // page should be starting. A hidden main window paints nothing, so a few seconds at most.
  unfinished()[&host] = record;
  try {
    std::thread([link = link_for(host)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSetupAfterMs));
      link->with([](Host& h) { h.platform().loop().run_on_main([&h] { finish_setup(h); }); });
    }).detach();
  } catch (const std::system_error&) {
    stop_program("failed to spawn thread");
  }
  return ok();
}

void finish_setup(Host& host) {
  auto& records = unfinished();
  auto it = records.find(&host);
  if (it == records.end()) return;
  SetupRecord record = std::move(it->second);
  records.erase(it);
  auto built = build_the_rest(host, record);
  if (!built.ok()) stop_program(("Failed to setup app: " + built.error()).c_str());
}

void setup_after_mark(Host& host, std::string_view mark) {
  auto it = unfinished().find(&host);
  if (it == unfinished().end()) return;
  if (mark == (it->second.no_active_workspace ? "firstFrame" : "listWhole")) finish_setup(host);
}

void end_setup(Host& host) {
  unfinished().erase(&host);
  release_link(host);
}

}  // namespace quenlow::shell
