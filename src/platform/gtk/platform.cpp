/*
 * Builds and tears down the GTK platform and holds small helpers that its roles share. The
 * constructor makes the Impl first and then each role with a reference to it, so the roles work on
 * common state and the accessors only hand them out. Teardown runs the other way: queued work is
 * dropped before the windows go.
 */
#include <fstream>

#include "platform/gtk/state.h"

namespace quenlow::platform::gtk {

Status<std::string> no_window(const std::string& label) {
  return Err(std::string("window not found: ") + label);
}

std::string lower(std::string s) {
  // ASCII only and independent of the locale, so the bytes of UTF-8 characters stay as they are.
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

std::string scheme_of(const char* uri) {
  if (!uri) return {};
  GChars s(g_uri_parse_scheme(uri));
  return s ? lower(s.get()) : std::string();
}

void run_item_handler(const ItemHandler& handler, const char* id) {
  if (!handler || !id) return;
  try {
    handler(id);
  } catch (const std::exception& e) {
    log::line(std::string("[menu] item action failed: ") + e.what());
  }
}

namespace {

// GApplication ids: dot-separated elements of [A-Za-z0-9_-], not starting with a digit.
std::string application_id_for(const std::string& identifier) {
  std::string id;
  for (char c : identifier) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    id.push_back(ok ? c : '_');
  }
  // A valid id also needs a dot: "my app.x" becomes "my_app.x" and passes, while "my app" becomes
  // "my_app" and yields an empty id.
  if (!g_application_id_is_valid(id.c_str())) return {};
  return id;
}

std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::string cur;
  // The kernel ends each argument with a zero byte, so empty arguments survive: "a\0\0b\0" gives
  // "a", "" and "b". An unreadable file gives an empty list.
  for (char c : all) {
    if (c == '\0') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

}  // namespace quenlow::platform::gtk

namespace quenlow::platform {

using namespace gtk;

GtkPlatform::Impl::Impl(GtkPlatform& s, const std::string& id, GtkOptions o)
    : self(s),
      identifier(id),
      app_id(application_id_for(id)),
      options(o),
      command_line(own_command_line()) {}

GtkPlatform::GtkPlatform(const std::string& identifier, GtkOptions options)
    : impl_(std::make_unique<Impl>(*this, identifier, options)) {
  Impl& d = *impl_;
  d.loop = make_main_loop(d);
  d.windows_role = make_windows(d);
  d.schemes_role = make_schemes(d);
  d.tray = make_tray(d);
  d.menu = make_menu(d);
  d.notifications_role = make_notifications(d);
  d.dialogs = make_dialogs(d);
  d.opener = make_opener(d);
  d.deep_links = make_deep_links(d);
  d.introspection = make_introspection(d);
}

GtkPlatform::~GtkPlatform() {
  // Must come first: queued jobs hold plain pointers to the Impl. A drain already scheduled keeps
  // the queue alive by its own reference, finds it closed and runs nothing.
  impl_->queue->close();
  std::map<std::string, std::shared_ptr<Window>> windows;
  {
    std::lock_guard lock(impl_->m);
    // The windows are moved out under the lock but destroyed after it is released, so code that
    // their destruction sets off can take m, which is not recursive.
    windows.swap(impl_->windows);
  }
  windows.clear();
}

std::unique_ptr<Platform> make_gtk_platform(const std::string& identifier, GtkOptions options) {
  return std::make_unique<GtkPlatform>(identifier, options);
}

MainLoop& GtkPlatform::loop() { return *impl_->loop; }
Windows& GtkPlatform::windows() { return *impl_->windows_role; }
Schemes& GtkPlatform::schemes() { return *impl_->schemes_role; }
Tray& GtkPlatform::tray() { return *impl_->tray; }
Menu& GtkPlatform::menu() { return *impl_->menu; }
Notifications& GtkPlatform::notifications() { return *impl_->notifications_role; }
Dialogs& GtkPlatform::dialogs() { return *impl_->dialogs; }
Opener& GtkPlatform::opener() { return *impl_->opener; }
DeepLinks& GtkPlatform::deep_links() { return *impl_->deep_links; }
Introspection& GtkPlatform::introspection() { return *impl_->introspection; }
GlobalShortcuts& GtkPlatform::global_shortcuts() { return impl_->shortcuts; }

void GtkPlatform::attach(Host& host, AssetLookup assets) {
  // The host is not owned and must stay alive while requests can arrive. Before this call, byte
  // calls are answered with 503 and pages with 404.
  impl_->host = &host;
  impl_->assets = std::move(assets);
}

void GtkPlatform::request_close(const std::string& label) {
  Impl* d = impl_.get();
  loop().run_on_main([d, label] {
    // Looked up when the task runs, since the window may have gone in the meantime; the shared
    // pointer then keeps it alive through the close.
    auto w = d->find(label);
    if (!w) return;
    // An unrealized window gets no delete event from GTK; ask the handler directly.
    if (gtk_widget_get_realized(GTK_WIDGET(w->window.get())))
      gtk_window_close(w->gtk_window());
    else
      d->handle_close(label);
  });
}

std::string GtkPlatform::application_id() const {
  // Empty without single_instance, and also when the identifier gave no valid application id.
  return impl_->options.single_instance ? impl_->app_id : "";
}

}  // namespace quenlow::platform
