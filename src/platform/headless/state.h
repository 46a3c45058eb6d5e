#pragma once
// What the roles of the headless backend share: the loop's queue, the window records, the
// handlers the host installed and the call log that tests read.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace quenlow::platform::headless {

struct State {
  struct Window {
    WindowSpec spec;
    bool visible = false;
    int width = 0, height = 0;
    bool accelerated = true;
  };

  mutable std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  std::thread::id main_id;
  bool running = false, exiting = false;
  int exit_status = 0;
  bool restart_requested = false;

  std::map<std::string, Window> windows;
  std::string focused;
  std::function<bool(const std::string&)> close_handler;
  std::function<void()> reopen_handler;
  Host* host = nullptr;
  AssetLookup assets;
  std::map<std::string, SchemeHandler> schemes;
  std::deque<Json> dialog_answers;
  std::optional<std::string> open_url_error;
  std::optional<TraySpec> tray;
  ItemHandler tray_handler;
  std::optional<AppMenu> menu;
  ItemHandler menu_handler;
  std::function<void()> notification_click_handler;
  bool notification_server = true;
  std::function<void(const std::vector<std::string>&)> open_urls_handler;

  mutable std::mutex log_m;
  mutable Json log = Json::array();

  std::mutex subs_m;
  std::map<int, std::pair<std::string, HeadlessPlatform::Subscriber>> subs;
  int next_sub = 1;

  bool is_main_thread() const {
    std::lock_guard lock(m);
    return running && std::this_thread::get_id() == main_id;
  }
  // Appends one entry to the call log; "thread" says whether it ran on the main thread.
  void record(Json entry) const {
    entry["thread"] = is_main_thread() ? "main" : "other";
    std::lock_guard lock(log_m);
    log.push_back(std::move(entry));
  }
};

// The roles, each made in its own file.
std::unique_ptr<MainLoop> make_main_loop(HeadlessPlatform& p, State& s);
std::unique_ptr<Windows> make_windows(HeadlessPlatform& p, State& s);
std::unique_ptr<Schemes> make_schemes(HeadlessPlatform& p, State& s);
std::unique_ptr<Tray> make_tray(HeadlessPlatform& p, State& s);
std::unique_ptr<Menu> make_menu(HeadlessPlatform& p, State& s);
std::unique_ptr<Notifications> make_notifications(HeadlessPlatform& p, State& s);
std::unique_ptr<Dialogs> make_dialogs(HeadlessPlatform& p, State& s);
std::unique_ptr<Opener> make_opener(HeadlessPlatform& p, State& s);
std::unique_ptr<DeepLinks> make_deep_links(HeadlessPlatform& p, State& s);
std::unique_ptr<Introspection> make_introspection(HeadlessPlatform& p, State& s);

}  // namespace quenlow::platform::headless
