#pragma once
// What the roles of the gtk backend share: the main-thread queue, the windows, the web
// context and the handlers the host installed. Main thread unless a member says otherwise.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/global_shortcut.h"

namespace quenlow::platform::gtk {

inline constexpr const char* kPageScheme = "quenlow-app";
inline constexpr const char* kPageOrigin = "quenlow-app://localhost/";
inline constexpr const char* kChannel = "quenlow";

Status<std::string> no_window(const std::string& label);
std::string lower(std::string s);
// The lower-case scheme of an address, or empty.
std::string scheme_of(const char* uri);

// Work handed to the main thread. One queue drained by one GLib source at a time keeps the
// order of posts; closing it (when the platform goes away) drops what never ran.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  void set_main(std::thread::id id) {
    std::lock_guard lock(m_);
    main_ = id;
  }
  bool on_main() const {
    std::lock_guard lock(m_);
    return std::this_thread::get_id() == main_;
  }

  void post(std::function<void()> fn) {
    bool schedule = false;
    {
      std::lock_guard lock(m_);
      if (closed_) return;
      jobs_.push_back(std::move(fn));
      if (!scheduled_) scheduled_ = schedule = true;
    }
    if (!schedule) return;
    auto self = std::make_unique<std::shared_ptr<MainQueue>>(shared_from_this());
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, self.release(), [](gpointer p) {
      std::unique_ptr<std::shared_ptr<MainQueue>> owned(
          static_cast<std::shared_ptr<MainQueue>*>(p));
    });
  }

  void close() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(m_);
      closed_ = true;
      dropped.swap(jobs_);
    }
  }

 private:
  static gboolean drain(gpointer p) {
    auto& self = *static_cast<std::shared_ptr<MainQueue>*>(p);
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard lock(self->m_);
      jobs.swap(self->jobs_);
      // A job may run a nested loop (a modal dialog): later posts must still get through.
      self->scheduled_ = false;
      if (self->closed_) return G_SOURCE_REMOVE;
    }
    for (auto& job : jobs) {
      try {
        if (job) job();
      } catch (const std::exception& e) {
        log::line(std::string("[platform] main-thread task failed: ") + e.what());
      } catch (...) {
        log::line("[platform] main-thread task failed");
      }
    }
    return G_SOURCE_REMOVE;
  }

  mutable std::mutex m_;
  std::deque<std::function<void()>> jobs_;
  std::thread::id main_;
  bool scheduled_ = false;
  bool closed_ = false;
};

struct SchemeEntry {
  std::string name;
  SchemeHandler handler;
  bool registered = false;
};

struct Window;

// The roles, each made in its own file.
std::unique_ptr<MainLoop> make_main_loop(GtkPlatform::Impl& d);
std::unique_ptr<Windows> make_windows(GtkPlatform::Impl& d);
std::unique_ptr<Schemes> make_schemes(GtkPlatform::Impl& d);
std::unique_ptr<Tray> make_tray(GtkPlatform::Impl& d);
std::unique_ptr<Menu> make_menu(GtkPlatform::Impl& d);
std::unique_ptr<Notifications> make_notifications(GtkPlatform::Impl& d);
std::unique_ptr<Dialogs> make_dialogs(GtkPlatform::Impl& d);
std::unique_ptr<Opener> make_opener(GtkPlatform::Impl& d);
std::unique_ptr<DeepLinks> make_deep_links(GtkPlatform::Impl& d);
std::unique_ptr<Introspection> make_introspection(GtkPlatform::Impl& d);

// Runs a tray or menu item's handler; a handler's fault is logged, never thrown into GTK.
void run_item_handler(const ItemHandler& handler, const char* id);

// The page side of the bridge: a fresh token per process and the injected scripts.
std::string bridge_token();
std::string bridge_script(const char* name);

}  // namespace quenlow::platform::gtk

namespace quenlow::platform {

struct GtkPlatform::Impl {
  GtkPlatform& self;
  std::string identifier;
  std::string app_id;
  GtkOptions options;
  std::vector<std::string> command_line;
  std::shared_ptr<gtk::MainQueue> queue = std::make_shared<gtk::MainQueue>();
  std::atomic<bool> running{false};
  gtk::GPtr<GtkApplication> app;
  bool activated = false;
  std::function<void()> on_ready;

  mutable std::mutex m;  // the window map and the exit state, read from any thread
  std::map<std::string, std::shared_ptr<gtk::Window>> windows;
  int exit_status = 0;
  bool exit_requested = false;
  bool restart_requested = false;

  std::function<bool(const std::string&)> close_handler;
  std::function<void()> reopen_handler;
  Host* host = nullptr;
  AssetLookup assets;
  std::map<std::string, std::unique_ptr<gtk::SchemeEntry>> schemes;
  std::string data_dir;
  gtk::GPtr<WebKitWebContext> context;
  const std::string token = gtk::bridge_token();
  const std::string transport_js = gtk::bridge_script("webkit.js");
  const std::string core_js = gtk::bridge_script("core.js");

  // The tray: the indicator, its menu and the menu's items by id (owned by the menu).
  gtk::GPtr<AppIndicator> indicator;
  gtk::OwnedWidget tray_menu;
  std::map<std::string, GtkWidget*> tray_items;
  ItemHandler tray_handler;
  ItemHandler menu_handler;
  // Notifications still on screen: a click on one must find it alive.
  std::deque<gtk::GPtr<NotifyNotification>> notifications;
  std::function<void()> notification_click;
  std::optional<bool> body_markup;  // whether the server reads markup in bodies
  std::function<void(const std::vector<std::string>&)> open_handler;

  // The roles, made once the state exists.
  std::unique_ptr<MainLoop> loop;
  std::unique_ptr<Windows> windows_role;
  std::unique_ptr<Schemes> schemes_role;
  std::unique_ptr<Tray> tray;
  std::unique_ptr<Menu> menu;
  std::unique_ptr<Notifications> notifications_role;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<Opener> opener;
  std::unique_ptr<DeepLinks> deep_links;
  std::unique_ptr<Introspection> introspection;
  GtkGlobalShortcuts shortcuts;

  Impl(GtkPlatform& s, const std::string& id, GtkOptions o);

  bool on_main() const { return running && queue->on_main(); }
  std::shared_ptr<gtk::Window> find(const std::string& label) const;
  void ensure_context();
  void register_scheme_on_context(gtk::SchemeEntry& entry);
  void handle_close(const std::string& label);
  void destroy_window(const std::string& label);
  void handle_message(gtk::Window& w, JSCValue* value, WebKitScriptMessageReply* reply);
  GtkWindow* dialog_parent() const;
  std::optional<std::vector<std::string>> run_dialog(const DialogRequest& req);
  Status<std::string> on_window(const std::string& label, std::function<void(gtk::Window&)> fn);
};

}  // namespace quenlow::platform

namespace quenlow::platform::gtk {

struct Window {
  GtkPlatform::Impl* impl = nullptr;
  std::string label;
  WindowSpec spec;
  OwnedWidget window;
  WebKitWebView* view = nullptr;  // owned by the window
  GPtr<WebKitUserContentManager> content;
  std::atomic<bool> visible{false};
  std::atomic<bool> focused{false};
  bool page_requested = false;  // main thread only
  bool see_through = false;     // set at creation: the visual is chosen once

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    // Our signal handlers point here: none may run once this is gone.
    if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
    if (view) g_signal_handlers_disconnect_by_data(view, this);
    if (window) g_signal_handlers_disconnect_by_data(window.get(), this);
  }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window.get()); }
};

}  // namespace quenlow::platform::gtk
