#include "platform/gtk/state.h"

#include <cstring>
#include <filesystem>

#include "platform/gtk/x11_time.h"

namespace quenlow::platform::gtk {

namespace fs = std::filesystem;

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data);

namespace {

// Holds a window at exactly this size: the user cannot resize it, the program can.
void fix_size(GtkWindow* win, int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(win, nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

class GtkWindows final : public Windows {
 public:
  explicit GtkWindows(GtkPlatform::Impl& d) : d_(d) {}
  Status<std::string> create(const WindowSpec& spec) override;
  bool exists(const std::string& label) const override;
  std::vector<std::string> labels() const override;
  Status<std::string> show(const std::string& label) override;
  Status<std::string> hide(const std::string& label) override;
  Status<std::string> focus(const std::string& label) override;
  Status<std::string> center(const std::string& label) override;
  Status<std::string> set_size(const std::string& label, int w, int h) override;
  Status<std::string> reload(const std::string& label) override;
  Status<std::string> load_page(const std::string& label) override;
  Status<std::string> accelerate(const std::string& label) override;
  std::optional<bool> is_visible(const std::string& label) const override;
  std::optional<bool> is_focused(const std::string& label) const override;
  std::optional<bool> is_see_through(const std::string& label) const override;
  void on_close_requested(std::function<bool(const std::string&)> handler) override;
  void deliver_event(const std::string& label, const Json& message) override;
  void set_data_dir(const std::string& dir) override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // We decide; GTK never destroys a window on its own.
  w->impl->handle_close(w->label);
  return TRUE;
}

void on_show(GtkWidget*, gpointer data) { static_cast<Window*>(data)->visible = true; }
void on_hide(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->visible = false;
  w->focused = false;
}
void on_active(GObject* obj, GParamSpec*, gpointer data) {
  static_cast<Window*>(data)->focused = gtk_window_is_active(GTK_WINDOW(obj));
}

// A page's request to show notifications is decided here, as the user has no prompt for it
// on Linux: allowed exactly when a notification server is there to show them. Other requests
// keep the web view's own answer.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  auto* w = static_cast<Window*>(data);
  bool available = w->impl->notifications_role && w->impl->notifications_role->server_available();
  if (available)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

bool is_web_address(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Pages stay on the page scheme: a window never turns into a browser of other sites (which
// would hand them the bridge). A link the user follows to the web opens in the browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string scheme = scheme_of(uri);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (scheme == kPageScheme || scheme == "about" || scheme == "data" || scheme == "blob"))
    return FALSE;
  bool followed =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
       webkit_navigation_action_is_user_gesture(action));
  webkit_policy_decision_ignore(decision);
  if (followed && is_web_address(scheme)) {
    auto opened = w->impl->self.opener().open_url(uri);
    if (!opened.ok()) log::line("[window] could not open a followed link: " + opened.error());
  } else {
    log::line("[window] kept window " + w->label + " on the interface (navigation refused)");
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  log::line(
      std::string("[window] the page of ") + w->label +
      (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? " ran out of memory" : " crashed") +
      "; reloading");
  webkit_web_view_reload(view);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR,
                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    log::line("[window] the page of " + w->label + " failed to load: " + error->message);
  return FALSE;
}

}  // namespace

}  // namespace quenlow::platform::gtk

namespace quenlow::platform {

using namespace gtk;

std::shared_ptr<Window> GtkPlatform::Impl::find(const std::string& label) const {
  std::lock_guard lock(m);
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second;
}

void GtkPlatform::Impl::handle_close(const std::string& label) {
  bool allow = true;
  if (close_handler) {
    try {
      allow = close_handler(label);
    } catch (const std::exception& e) {
      log::line(std::string("[window] close handler failed: ") + e.what());
      allow = false;
    }
  }
  if (allow) destroy_window(label);
}

void GtkPlatform::Impl::destroy_window(const std::string& label) {
  std::shared_ptr<Window> gone;
  {
    std::lock_guard lock(m);
    auto it = windows.find(label);
    if (it == windows.end()) return;
    gone = std::move(it->second);
    windows.erase(it);
  }
  // Not inside the signal that asked for it: the widget is still in use there.
  gtk_widget_hide(GTK_WIDGET(gone->window.get()));
  queue->post([gone] {});
}

// Window calls run on the main thread; from elsewhere they are posted (the answer then only
// says whether the window exists).
Status<std::string> GtkPlatform::Impl::on_window(const std::string& label,
                                                 std::function<void(Window&)> fn) {
  auto w = find(label);
  if (!w) return no_window(label);
  if (queue->on_main() && running) {
    fn(*w);
    return ok();
  }
  queue->post([this, label, fn] {
    if (auto again = find(label)) fn(*again);
  });
  return ok();
}

}  // namespace quenlow::platform

namespace quenlow::platform::gtk {

namespace {
void request_page(Window& w) {
  if (w.page_requested) return;
  w.page_requested = true;
  std::string page = w.spec.page;
  while (!page.empty() && page.front() == '/') page.erase(page.begin());
  webkit_web_view_load_uri(w.view, (std::string(kPageOrigin) + page).c_str());
}
}  // namespace

Status<std::string> GtkWindows::create(const WindowSpec& spec) {
  GtkPlatform::Impl& d = d_;
  if (!d_.on_main()) return Err(std::string("windows are created on the main thread"));
  if (d.find(spec.label)) return Err(std::string("a window labelled ") + spec.label + " exists");
  d.ensure_context();

  auto w = std::make_shared<Window>();
  w->impl = &d;
  w->label = spec.label;
  w->spec = spec;

  // The bridge, before any script of the page: label and token, transport, then the core.
  w->content = adopt(webkit_user_content_manager_new());
  const char* const allow[] = {"quenlow-app://*/*", nullptr};
  std::string prelude = "window.__QUENLOW_LABEL__ = " + Json(spec.label).dump() +
                        ";\nwindow.__QUENLOW_TOKEN__ = " + Json(d.token).dump() + ";\n";
  const std::string* sources[] = {&prelude, &d.transport_js, &d.core_js};
  for (const std::string* source : sources) {
    WebKitUserScript* script =
        webkit_user_script_new(source->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(w->content.get(), script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content.get(), kChannel,
                                                                         nullptr);
  g_signal_connect(w->content.get(), "script-message-with-reply-received::quenlow",
                   G_CALLBACK(on_script_message), w.get());

  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(),
                                                              d.options.console_to_stdout);
  // Hidden windows keep their page working at full pace: the capture panel waits hidden for
  // its events, and the main window's page runs the AI queue while closed to the tray.
  // A window that starts on the processor scrolls its panes on the page's own thread even after
  // accelerate() moves it to the GPU: the web process's off-thread scrolling of panes, turned on
  // by that switch, leaves a pane scrolled afterwards unpainted (a window accelerated from its
  // start has no such fault and keeps it).
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* f = webkit_feature_list_get(features, i);
    const char* id = webkit_feature_get_identifier(f);
    if (std::strcmp(id, "HiddenPageDOMTimerThrottling") == 0 ||
        std::strcmp(id, "HiddenPageDOMTimerThrottlingAutoIncreases") == 0 ||
        (!spec.accelerated && std::strcmp(id, "AsyncOverflowScrolling") == 0))
      webkit_settings_set_feature_enabled(settings.get(), f, FALSE);
  }
  webkit_feature_list_unref(features);
  if (!spec.accelerated)
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", d.context.get(),
                                         "user-content-manager", w->content.get(), "settings",
                                         settings.get(), nullptr));
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w.get());
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   w.get());
  g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w.get());
  g_signal_connect(w->view, "permission-request", G_CALLBACK(on_permission_request), w.get());

  w->window = own_toplevel(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* win = w->gtk_window();
  if (d.app) gtk_application_add_window(d.app.get(), win);
  gtk_window_set_title(win, spec.title.c_str());
  gtk_window_set_decorated(win, spec.decorations);
  gtk_window_set_default_size(win, spec.width, spec.height);
  // A fixed window is sized by its page only. GTK would size a non-resizable window by the
  // web view's natural size, which never falls below what the view shows now, so it could
  // grow but never shrink; equal minimum and maximum hints fix it at the size asked for.
  if (!spec.resizable) fix_size(win, spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_keep_above(win, spec.always_on_top);
  if (spec.all_workspaces) gtk_window_stick(win);
  gtk_window_set_skip_taskbar_hint(win, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, spec.skip_taskbar);
  gtk_window_set_focus_on_map(win, spec.focus);
  if (spec.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (spec.theme == "dark")
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  // See-through only for frameless windows and only where a compositor blends them: the
  // material a decorated window would show behind its page does not exist here.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (spec.transparent && !spec.decorations && rgba && gdk_screen_is_composited(screen)) {
    w->see_through = true;
    gtk_widget_set_visual(GTK_WIDGET(win), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  } else if (spec.theme == "dark") {
    GdkRGBA dark{0.09, 0.09, 0.10, 1};  // no white flash before the page paints
    webkit_web_view_set_background_color(w->view, &dark);
  }

  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(win, "show", G_CALLBACK(on_show), w.get());
  g_signal_connect(win, "hide", G_CALLBACK(on_hide), w.get());
  g_signal_connect(win, "notify::is-active", G_CALLBACK(on_active), w.get());

  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));

  if (!spec.load_later || spec.visible) request_page(*w);

  {
    std::lock_guard lock(d.m);
    d.windows[spec.label] = w;
  }
  if (spec.visible) {
    if (spec.focus)
      gtk_window_present(win);
    else
      gtk_widget_show(GTK_WIDGET(win));
  }
  return ok();
}

bool GtkWindows::exists(const std::string& label) const { return d_.find(label) != nullptr; }

std::vector<std::string> GtkWindows::labels() const {
  std::lock_guard lock(d_.m);
  std::vector<std::string> out;
  for (const auto& [k, _] : d_.windows) out.push_back(k);
  return out;
}

Status<std::string> GtkWindows::show(const std::string& label) {
  return d_.on_window(label, [](Window& w) {
    request_page(w);
    gtk_widget_show(GTK_WIDGET(w.window.get()));
    gtk_window_deiconify(w.gtk_window());
  });
}

Status<std::string> GtkWindows::hide(const std::string& label) {
  return d_.on_window(label, [](Window& w) { gtk_widget_hide(GTK_WIDGET(w.window.get())); });
}

Status<std::string> GtkWindows::focus(const std::string& label) {
  return d_.on_window(label, [](Window& w) {
    // A fresh server time: window managers refuse focus requests with an old or no time.
    gtk_window_present_with_time(w.gtk_window(), server_time(w.gtk_window()));
  });
}

Status<std::string> GtkWindows::center(const std::string& label) {
  return d_.on_window(label, [](Window& w) {
    GtkWindow* win = w.gtk_window();
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(win));
    GdkMonitor* monitor = nullptr;
    // The screen the user works on: where the pointer is.
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        monitor = gdk_display_get_monitor_at_point(display, x, y);
      }
    }
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) {
      gtk_window_set_position(win, GTK_WIN_POS_CENTER);
      return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    gtk_window_move(win, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  });
}

Status<std::string> GtkWindows::set_size(const std::string& label, int width, int height) {
  if (width <= 0 || height <= 0) return Err(std::string("invalid window size"));
  return d_.on_window(label, [width, height](Window& w) {
    if (!w.spec.resizable) fix_size(w.gtk_window(), width, height);
    gtk_window_resize(w.gtk_window(), width, height);
  });
}

Status<std::string> GtkWindows::reload(const std::string& label) {
  return d_.on_window(label, [](Window& w) {
    if (w.page_requested)
      webkit_web_view_reload(w.view);
    else
      request_page(w);
  });
}

Status<std::string> GtkWindows::load_page(const std::string& label) {
  return d_.on_window(label, [](Window& w) { request_page(w); });
}

Status<std::string> GtkWindows::accelerate(const std::string& label) {
  return d_.on_window(label, [](Window& w) {
    WebKitSettings* settings = webkit_web_view_get_settings(w.view);
    // The web view tells its web process at once and keeps the page; the page's calls after
    // this one's answer already meet the new compositing.
    if (webkit_settings_get_hardware_acceleration_policy(settings) ==
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  });
}

std::optional<bool> GtkWindows::is_visible(const std::string& label) const {
  auto w = d_.find(label);
  if (!w) return std::nullopt;
  return w->visible.load();
}

std::optional<bool> GtkWindows::is_focused(const std::string& label) const {
  auto w = d_.find(label);
  if (!w) return std::nullopt;
  return w->focused.load();
}

std::optional<bool> GtkWindows::is_see_through(const std::string& label) const {
  auto w = d_.find(label);
  if (!w) return std::nullopt;
  return w->see_through;
}

void GtkWindows::on_close_requested(std::function<bool(const std::string&)> handler) {
  d_.close_handler = std::move(handler);
}

void GtkWindows::deliver_event(const std::string& label, const Json& message) {
  std::string script = "window.__QUENLOW__ && window.__QUENLOW__.__dispatch(" +
                       message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  GtkPlatform::Impl* d = &d_;
  d_.self.loop().run_on_main([d, label, script] {
    auto w = d->find(label);
    if (!w) return;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkWindows::set_data_dir(const std::string& dir) {
  if (d_.context) {
    log::line("[window] the web data folder is fixed once a window exists");
    return;
  }
  d_.data_dir = dir;
}

std::unique_ptr<Windows> make_windows(GtkPlatform::Impl& d) {
  return std::make_unique<GtkWindows>(d);
}

}  // namespace quenlow::platform::gtk
