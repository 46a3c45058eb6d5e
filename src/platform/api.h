#pragma once
// The one abstract interface over the window system. Two backends implement it: gtk (the
// real application) and headless (tests and benchmarks). Nothing outside src/platform knows
// which one runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/api/global_shortcut.h"

namespace quenlow {
class Host;
}

namespace quenlow::platform {

// One file of the interface, decompressed, as the page scheme serves it.
struct Page {
  std::string body;
  std::string content_type;
};
using AssetLookup = std::function<std::optional<Page>(const std::string& path)>;

// The answer of a custom URI scheme (the image scheme), produced without raising.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes "Content-Type"
  std::string body;
};
using SchemeHandler = std::function<SchemeResponse(const std::string& uri)>;

struct WindowSpec {
  std::string label;
  std::string page = "index.html";
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool all_workspaces = false;
  bool skip_taskbar = false;
  bool shadow = true;
  std::string theme;  // "dark", or empty for the system's
};

struct TrayItem {
  std::string id;
  std::string text;
};

// The tray icon: its id, its image (PNG bytes) and the items of the menu it opens.
struct TraySpec {
  std::string id;
  std::string png;
  std::vector<TrayItem> items;
};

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

// Called on the main thread with the id of the clicked item.
using ItemHandler = std::function<void(const std::string& id)>;

// A file dialog request and its answer (null when cancelled).
struct DialogRequest {
  std::string title;
  bool directory = false;
  bool multiple = false;
  bool save = false;
  std::optional<std::string> default_path;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;  // name, extensions
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual const char* backend() const = 0;  // "gtk" or "headless"

  // The main thread and its loop.
  virtual bool is_main_thread() const = 0;
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Runs fn at once when already on the main thread, else posts it and does not wait.
  void run_on_main(std::function<void()> fn) {
    if (is_main_thread()) fn();
    else post_to_main(std::move(fn));
  }
  // Runs the loop until exit; on_ready runs once on the main thread when the loop is ready.
  // Answers the process exit status.
  virtual int run_loop(std::function<void()> on_ready) = 0;
  virtual void exit(int status) = 0;
  virtual void restart() = 0;

  // Windows, by label. Each call happens on the main thread.
  virtual Status<std::string> create_window(const WindowSpec& spec) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status<std::string> show_window(const std::string& label) = 0;
  virtual Status<std::string> hide_window(const std::string& label) = 0;
  virtual Status<std::string> focus_window(const std::string& label) = 0;
  virtual Status<std::string> center_window(const std::string& label) = 0;
  virtual Status<std::string> set_window_size(const std::string& label, int w, int h) = 0;
  virtual Status<std::string> reload_window(const std::string& label) = 0;
  virtual std::optional<bool> is_window_visible(const std::string& label) const = 0;
  virtual std::optional<bool> is_window_focused(const std::string& label) const = 0;
  // Called when the user asks to close a window; answer true to let it close.
  virtual void on_close_requested(std::function<bool(const std::string& label)> handler) = 0;
  // The application is activated again by the user (launcher, second instance).
  virtual void on_reopen(std::function<void()> handler) = 0;

  // Delivers one event to the page of a window: {"event": name, "payload": value}.
  virtual void deliver_event(const std::string& label, const Json& message) = 0;

  // The system's default handler for an address; never through a shell.
  virtual Status<std::string> open_url(const std::string& url) = 0;
  virtual Status<std::string> reveal_item(const std::string& path) = 0;

  // File dialogs: answers the chosen paths, or nothing when cancelled.
  virtual std::optional<std::vector<std::string>> file_dialog(const DialogRequest& req) = 0;

  // Called once before the loop runs: the host that answers the pages' calls and the
  // interface's assets that the page scheme serves.
  virtual void attach(Host& host, AssetLookup assets) = 0;
  // A custom URI scheme reachable from both windows' pages (before the loop runs).
  virtual void register_uri_scheme(const std::string& scheme, SchemeHandler handler) = 0;

  // Where persistent web data (local storage) lives; set before windows are created.
  virtual void set_data_dir(const std::string& dir) = 0;

  // The tray icon with its menu, and later changes of an item's text. Main thread.
  virtual Status<std::string> create_tray(const TraySpec& spec, ItemHandler on_item) = 0;
  virtual Status<std::string> set_tray_item_text(const std::string& id, const std::string& text) = 0;
  // The application menu as the desktop offers it. Main thread.
  virtual Status<std::string> set_app_menu(const AppMenu& menu, ItemHandler on_item) = 0;
  virtual void show_about(const AboutInfo& about) = 0;

  // Notifications through the desktop's notification server. Main thread. A click on one
  // of them (its default action) calls the click handler on the main thread.
  virtual Status<std::string> show_notification(const std::string& title, const std::string& body) = 0;
  virtual void on_notification_clicked(std::function<void()> handler) = 0;
  virtual bool notification_server_available() = 0;

  // Addresses the system hands to the application (deep links), on the main thread.
  virtual void on_open_urls(std::function<void(const std::vector<std::string>& urls)> handler) = 0;

  // What the window system holds of a window, for checks: {"visible", "width", "height",
  // "decorated", "keepAbove", "sticky", "skipTaskbar", "transparent"}. Main thread.
  virtual std::optional<Json> window_properties(const std::string& label) const = 0;

  // System-wide keyboard shortcuts.
  virtual GlobalShortcuts& global_shortcuts() = 0;
};

}  // namespace quenlow::platform
