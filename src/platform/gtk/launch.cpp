/*
 * Turns a path into a file URI and hands it to an application, chosen by file type or by a
 * .desktop file, or to the session's previewer over D-Bus. The application routes meet in one
 * helper that starts the program and reports failure at once. The preview route answers before the
 * outcome is known, and its callback falls back to the default application if the call fails.
 */
#include "platform/gtk/launch.h"

#include <gio/gdesktopappinfo.h>

#include <memory>

#include "core/gerror.h"
#include "core/quote.h"
#include "platform/gtk/gobject_ptr.h"

namespace quenlow::platform::gtk {

namespace {

void reap(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

// Runs with the pid of a started child; the watch sits on the default main context, so that loop
// must run for the child to be reaped.
void watch_child(GDesktopAppInfo*, GPid pid, gpointer) { g_child_watch_add(pid, reap, nullptr); }

Status<std::string> launch(GAppInfo* app, const std::string& path, GAppLaunchContext* context) {
  GPtr<GFile> file = adopt(g_file_new_for_path(path.c_str()));
  GChars uri(g_file_get_uri(file.get()));
  // A one-node list on the stack that borrows the URI text, so neither is freed through the list.
  GList uris{uri.get(), nullptr, nullptr};
  GErrorOut error;
  bool launched;
  if (G_IS_DESKTOP_APP_INFO(app)) {
    // DO_NOT_REAP_CHILD leaves the child to us; without it GLib would reap it itself and the watch
    // on its pid could not work.
    launched = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app), &uris, context,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
        watch_child, nullptr, error.out());
  } else {
    launched = g_app_info_launch_uris(app, &uris, context, error.out());
  }
  if (!launched) return Err(error.text("the application could not be started"));
  return ok();
}

// What the fallback needs once launch_preview has returned; owned by the pending D-Bus call until
// on_previewer takes it back.
struct PendingPreview {
  std::string path;
  GPtr<GAppLaunchContext> context;
};

void on_previewer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingPreview> pending(static_cast<PendingPreview*>(data));
  GErrorOut error;
  GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  // The caller already has its ok, so a failure of this second attempt has nowhere to go.
  if (!answer) (void)launch_default(pending->path, pending->context.get());
}

}  // namespace

Status<std::string> launch_default(const std::string& path, GAppLaunchContext* context) {
  GPtr<GFile> file = adopt(g_file_new_for_path(path.c_str()));
  GErrorOut error;
  GPtr<GAppInfo> app = adopt(g_file_query_default_handler(file.get(), nullptr, error.out()));
  if (!app) return Err(error.text("no application is set to open this kind of file"));
  return launch(app.get(), path, context);
}

Status<std::string> launch_with(const std::string& path, const std::string& desktop_file,
                                GAppLaunchContext* context) {
  GPtr<GDesktopAppInfo> app = adopt(g_desktop_app_info_new_from_filename(desktop_file.c_str()));
  if (!app) return Err("Not an application: " + quenlow::quoted(desktop_file));
  return launch(G_APP_INFO(app.get()), path, context);
}

Status<std::string> launch_preview(const std::string& path, GAppLaunchContext* context) {
  GErrorOut error;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return launch_default(path, context);
  GPtr<GFile> file = adopt(g_file_new_for_path(path.c_str()));
  GChars uri(g_file_get_uri(file.get()));
  auto pending = std::make_unique<PendingPreview>();
  pending->path = path;
  // Takes a reference of its own, since the caller may drop the context before the reply arrives.
  if (context) pending->context = adopt(G_APP_LAUNCH_CONTEXT(g_object_ref(context)));
  // With the 5000 ms limit, a previewer that stays silent leads to the default application after
  // about five seconds.
  g_dbus_connection_call(bus.get(), "org.gnome.NautilusPreviewer", "/org/gnome/NautilusPreviewer",
                         "org.gnome.NautilusPreviewer", "ShowFile",
                         g_variant_new("(sib)", uri.get(), 0, FALSE), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_previewer, pending.release());
  return ok();
}

}  // namespace quenlow::platform::gtk
