#pragma once
// The desktop backend of the platform layer: GTK 3 windows, one WebKitGTK web view each,
// the page scheme, the script-message bridge, the GIO opener, the tray (AppIndicator), the
// application menu, notifications (libnotify) and deep links (GApplication's open).
#include <memory>
#include <string>

#include "platform/api.h"

namespace quenlow::platform {

struct GtkOptions {
  // One running instance per identifier: a second launch activates the first (and exits).
  // Tests turn this off only when they have no session bus of their own.
  bool single_instance = true;
  // Copies the pages' console messages to standard output (diagnostics of tests and
  // development builds only: pages may log what the user wrote).
  bool console_to_stdout = false;
};

class GtkPlatform : public Platform {
 public:
  GtkPlatform(const std::string& identifier, GtkOptions options);
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  const char* backend() const override { return "gtk"; }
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
  GlobalShortcuts& global_shortcuts() override;

  // The window manager's close request for a window (what its close button sends); main
  // thread. Tests use it to reach the close handler the way a user would.
  void request_close(const std::string& label);
  // The D-Bus name and object path the application is registered under (empty when it
  // runs without single-instance registration).
  std::string application_id() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The platform of the desktop application. `identifier` is the application identifier
// ("com.quenlow.app"); the GtkApplication id is derived from it.
std::unique_ptr<Platform> make_gtk_platform(const std::string& identifier, GtkOptions options = {});

}  // namespace quenlow::platform
