#pragma once
// The platform without a window system: windows are records, the main thread is whichever
// thread runs the loop, and every platform call is kept in a log that tests read. One file
// of this folder per role.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/platform.h"
#include "platform/headless/global_shortcut.h"

namespace quenlow::platform {

namespace headless {
struct State;
}

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;

  const char* backend() const override { return "headless"; }
  void attach(Host& host, AssetLookup assets) override;

  MainLoop& loop() override { return *loop_; }
  Windows& windows() override { return *windows_; }
  Schemes& schemes() override { return *schemes_; }
  Tray& tray() override { return *tray_; }
  Menu& menu() override { return *menu_; }
  Notifications& notifications() override { return *notifications_; }
  Dialogs& dialogs() override { return *dialogs_; }
  Opener& opener() override { return *opener_; }
  DeepLinks& deep_links() override { return *deep_links_; }
  Introspection& introspection() override { return *introspection_; }
  GlobalShortcuts& global_shortcuts() override { return *shortcuts_; }

  // --- for the HTTP bridge and tests ---
  Host* host() const;
  const AssetLookup& assets() const;
  const SchemeHandler* scheme(const std::string& name) const;
  std::vector<std::string> scheme_names() const;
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
  std::optional<TraySpec> tray_spec() const;
  std::optional<AppMenu> app_menu() const;
  int exit_status() const;
  bool restart_requested() const;
  // The global-shortcut double, whose presses tests make.
  HeadlessGlobalShortcuts& shortcut_double() { return *shortcuts_; }

  // Event subscribers of a window's page (the server-sent event streams).
  using Subscriber = std::function<void(const std::string& json_line)>;
  int subscribe(const std::string& label, Subscriber s);
  void unsubscribe(int id);

 private:
  std::unique_ptr<headless::State> state_;
  std::unique_ptr<MainLoop> loop_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<Schemes> schemes_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Menu> menu_;
  std::unique_ptr<Notifications> notifications_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<Opener> opener_;
  std::unique_ptr<DeepLinks> deep_links_;
  std::unique_ptr<Introspection> introspection_;
  std::unique_ptr<HeadlessGlobalShortcuts> shortcuts_;
};

}  // namespace quenlow::platform
