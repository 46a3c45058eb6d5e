#pragma once
// The platform without a window system: windows are records, the main thread is whichever
// thread runs run_loop(), and every platform call is kept in a log that tests read.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/api.h"
#include "platform/headless/global_shortcut.h"

namespace quenlow::platform {

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;

  const char* backend() const override { return "headless"; }
  bool is_main_thread() const override;
  void post_to_main(std::function<void()> fn) override;
  int run_loop(std::function<void()> on_ready) override;
  void exit(int status) override;
  void restart() override;

  Status<std::string> create_window(const WindowSpec& spec) override;
  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  Status<std::string> show_window(const std::string& label) override;
  Status<std::string> hide_window(const std::string& label) override;
  Status<std::string> focus_window(const std::string& label) override;
  Status<std::string> center_window(const std::string& label) override;
  Status<std::string> set_window_size(const std::string& label, int w, int h) override;
  Status<std::string> reload_window(const std::string& label) override;
  std::optional<bool> is_window_visible(const std::string& label) const override;
  std::optional<bool> is_window_focused(const std::string& label) const override;
  void on_close_requested(std::function<bool(const std::string&)> handler) override;
  void on_reopen(std::function<void()> handler) override;

  void deliver_event(const std::string& label, const Json& message) override;

  Status<std::string> open_url(const std::string& url) override;
  Status<std::string> reveal_item(const std::string& path) override;
  std::optional<std::vector<std::string>> file_dialog(const DialogRequest& req) override;
  void attach(Host& host, AssetLookup assets) override;
  void register_uri_scheme(const std::string& scheme, SchemeHandler handler) override;
  void set_data_dir(const std::string& dir) override;

  Status<std::string> create_tray(const TraySpec& spec, ItemHandler on_item) override;
  Status<std::string> set_tray_item_text(const std::string& id, const std::string& text) override;
  Status<std::string> set_app_menu(const AppMenu& menu, ItemHandler on_item) override;
  void show_about(const AboutInfo& about) override;
  Status<std::string> show_notification(const std::string& title, const std::string& body) override;
  void on_notification_clicked(std::function<void()> handler) override;
  bool notification_server_available() override;
  void on_open_urls(std::function<void(const std::vector<std::string>&)> handler) override;
  std::optional<Json> window_properties(const std::string& label) const override;
  GlobalShortcuts& global_shortcuts() override { return shortcuts_; }

  // --- for the HTTP bridge and tests ---
  Host* host() const { return host_; }
  const AssetLookup& assets() const { return assets_; }
  const SchemeHandler* scheme(const std::string& name) const;
  // Appends one entry to the call log; "thread" says whether it ran on the main thread.
  void record(Json entry) const;
  Json log() const;
  void clear_log();
  // Answers for the next file dialogs, in order; each is an array of paths or null.
  void queue_dialog_answer(Json answer);
  // Simulates the user closing a window (the close handler decides).
  void request_close(const std::string& label);
  void simulate_reopen();
  // Opening an address fails with this text while set (tests of the opener's failure path).
  void fail_open_url_with(std::optional<std::string> error);
  // The user clicks a tray or application-menu item, or a notification; the system hands
  // over addresses. Each runs its handler on the main thread (posted from elsewhere).
  void click_tray(const std::string& id);
  void click_menu(const std::string& id);
  void simulate_notification_click();
  void simulate_open_urls(std::vector<std::string> urls);
  // Whether a notification server is present (it is unless a test says otherwise).
  void set_notification_server(bool present);
  // The tray as created, with its items' current texts; the application menu.
  std::optional<TraySpec> tray() const;
  std::optional<AppMenu> app_menu() const;
  int exit_status() const { return exit_status_; }
  // The global-shortcut double, whose presses tests make.
  HeadlessGlobalShortcuts& shortcut_double() { return shortcuts_; }
  bool restart_requested() const { return restart_requested_; }

  // Event subscribers of a window's page (the server-sent event streams).
  using Subscriber = std::function<void(const std::string& json_line)>;
  int subscribe(const std::string& label, Subscriber s);
  void unsubscribe(int id);

 private:
  struct Window {
    WindowSpec spec;
    bool visible = false;
    int width = 0, height = 0;
  };

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::thread::id main_id_;
  bool running_ = false, exiting_ = false;
  int exit_status_ = 0;
  bool restart_requested_ = false;

  std::map<std::string, Window> windows_;
  std::string focused_;
  std::function<bool(const std::string&)> close_handler_;
  std::function<void()> reopen_handler_;
  Host* host_ = nullptr;
  AssetLookup assets_;
  std::map<std::string, SchemeHandler> schemes_;
  std::deque<Json> dialog_answers_;
  std::optional<std::string> open_url_error_;
  std::optional<TraySpec> tray_;
  ItemHandler tray_handler_;
  std::optional<AppMenu> menu_;
  ItemHandler menu_handler_;
  std::function<void()> notification_click_handler_;
  bool notification_server_ = true;
  std::function<void(const std::vector<std::string>&)> open_urls_handler_;

  HeadlessGlobalShortcuts shortcuts_{*this};

  mutable std::mutex log_m_;
  mutable Json log_ = Json::array();

  std::mutex subs_m_;
  std::map<int, std::pair<std::string, Subscriber>> subs_;
  int next_sub_ = 1;
};

}  // namespace quenlow::platform
