/*
 * Shows desktop notifications through libnotify and reports clicks on them. A shown notification
 * is kept in the Impl's list, so its signals have a live object; the "closed" signal posts its
 * removal from that list. Clicks go to the one handler set with on_clicked. The availability check
 * asks the session bus directly and does not need libnotify to be started.
 */
#include "platform/gtk/state.h"

#include <cstring>

namespace quenlow::platform::gtk {

namespace {

void on_notification_action(NotifyNotification*, char* action, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  // "default" is the action a server invokes for a click on the notification itself; it must match
  // the id given in show.
  if (action && std::strcmp(action, "default") == 0 && impl->notification_click)
    impl->notification_click();
}

void on_notification_closed(NotifyNotification* n, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  // Not inside its own signal: the list holds the reference being emitted on.
  impl->queue->post([impl, n] {
    auto& list = impl->notifications;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == n) {
        list.erase(it);
        break;
      }
  });
}

bool server_reads_markup() {
  // The caller owns both the list and its strings. A failed query gives a null list, which counts
  // as no markup.
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next)
    markup |= std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0;
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

namespace {

class GtkNotifications final : public Notifications {
 public:
  explicit GtkNotifications(GtkPlatform::Impl& d) : d_(d) {}
  Status<std::string> show(const std::string& title, const std::string& body) override;
  void on_clicked(std::function<void()> handler) override;
  bool server_available() override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

Status<std::string> GtkNotifications::show(const std::string& title, const std::string& body) {
  GtkPlatform::Impl& d = d_;
  if (!d_.on_main()) {
    // The caller gets ok before anything is shown, and an error from the later call is dropped.
    d_.queue->post([this, title, body] { (void)show(title, body); });
    return ok();
  }
  if (!notify_is_initted()) {
    // Read once, at the first successful start: a menu title set after that no longer reaches
    // notify_init.
    const char* name = g_get_application_name();
    if (!notify_init(name ? name : d.identifier.c_str()))
      return Err(std::string("the notification library could not start"));
  }
  // Bodies are plain text: where the server reads markup, ours must not be taken for it.
  if (!d.body_markup) d.body_markup = server_reads_markup();
  // With markup "a < b" is sent as "a &lt; b", otherwise unchanged. Both branches allocate, so
  // GChars owns the result either way.
  GChars text(*d.body_markup ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str()));
  auto n = adopt(notify_notification_new(title.c_str(), text.get(), nullptr));
  // Added before the show, because the actions travel with the request to the server.
  notify_notification_add_action(n.get(), "default", "Open", on_notification_action, &d, nullptr);
  g_signal_connect(n.get(), "closed", G_CALLBACK(on_notification_closed), &d);
  GErrorOut error;
  if (!notify_notification_show(n.get(), error.out())) {
    d.body_markup.reset();  // a server that comes later may read markup differently
    return Err(std::string(error.message()));
  }
  d.notifications.push_back(std::move(n));
  // Servers that never report a close must not make the list grow without end.
  while (d.notifications.size() > 64) d.notifications.pop_front();
  return ok();
}

void GtkNotifications::on_clicked(std::function<void()> handler) {
  d_.notification_click = std::move(handler);
}

bool GtkNotifications::server_available() {
  GErrorOut error;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return false;
  // Yields null on failure, and each call has its own error slot. It blocks the calling thread for
  // up to 5000 ms.
  auto ask = [&](const char* method, GVariant* args) {
    GErrorOut e;
    return GVariantPtr(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, e.out()));
  };
  constexpr const char* kServer = "org.freedesktop.Notifications";
  if (GVariantPtr owned = ask("NameHasOwner", g_variant_new("(s)", kServer))) {
    gboolean has = FALSE;
    g_variant_get(owned.get(), "(b)", &has);
    if (has) return true;
  }
  // A server the bus starts on first use counts as present.
  if (GVariantPtr names = ask("ListActivatableNames", nullptr)) {
    GVariantIter* iter = nullptr;
    g_variant_get(names.get(), "(as)", &iter);
    const gchar* name = nullptr;
    bool found = false;
    // "&s" borrows the string from the variant, so leaving the loop early leaks nothing; the
    // iterator itself still has to be freed.
    while (!found && g_variant_iter_loop(iter, "&s", &name))
      found = std::strcmp(name, kServer) == 0;
    g_variant_iter_free(iter);
    return found;
  }
  return false;
}

std::unique_ptr<Notifications> make_notifications(GtkPlatform::Impl& d) {
  return std::make_unique<GtkNotifications>(d);
}

}  // namespace quenlow::platform::gtk
