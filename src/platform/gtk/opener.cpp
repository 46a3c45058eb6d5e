/*
 * Opens addresses and files with the desktop's applications and reveals items in the file manager.
 * Launches share launch_context, while revealing goes over the session bus and falls back to
 * opening a folder. The reveal call is asynchronous and its outcome reaches on_show_items after
 * reveal_items has returned, so ok there means that the request was handed over, not that a window
 * appeared.
 */
#include "platform/gtk/state.h"

#include <filesystem>

#include "core/quote.h"
#include "platform/gtk/launch.h"

namespace quenlow::platform::gtk {

namespace fs = std::filesystem;

namespace {
void open_folder(const std::string& folder_uri) {
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, error.out()))
    log::line(std::string("[opener] could not open the folder: ") + error.message());
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the string that reveal_items released, so it is freed whether the call succeeded or
  // not.
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GErrorOut error;
  // A null answer covers every failure, the 5000 ms timeout included.
  GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  // No file manager with the interface: open the enclosing folder instead.
  if (!answer) open_folder(*folder);
}
}  // namespace

namespace {

class GtkOpener final : public Opener {
 public:
  explicit GtkOpener(GtkPlatform::Impl& d) : d_(d) {}
  Status<std::string> open_url(const std::string& url) override;
  Status<std::string> reveal_items(const std::vector<std::string>& paths) override;
  Status<std::string> open_file(const std::string& path) override;
  Status<std::string> open_file_with(const std::string& path, const std::string& app) override;
  Status<std::string> preview_file(const std::string& path) override;

 private:
  GPtr<GAppLaunchContext> launch_context() const;
  GtkPlatform::Impl& d_;
};

}  // namespace

GPtr<GAppLaunchContext> GtkOpener::launch_context() const {
  GPtr<GAppLaunchContext> launch;
  // GDK may only be used on the main thread. Elsewhere, or without a display, the result is null
  // and the launch goes ahead without a context.
  if (d_.on_main())
    if (GdkDisplay* display = gdk_display_get_default())
      launch = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  return launch;
}

Status<std::string> GtkOpener::open_file(const std::string& path) {
  // The temporary context lives until the end of this statement, so the raw pointer holds for the
  // whole call.
  return launch_default(path, launch_context().get());
}

Status<std::string> GtkOpener::open_file_with(const std::string& path, const std::string& app) {
  return launch_with(path, app, launch_context().get());
}

Status<std::string> GtkOpener::preview_file(const std::string& path) {
  return launch_preview(path, launch_context().get());
}

Status<std::string> GtkOpener::open_url(const std::string& url) {
  GPtr<GAppLaunchContext> launch = launch_context();
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), launch.get(), error.out()))
    return Err(std::string(error.message()));
  return ok();
}

Status<std::string> GtkOpener::reveal_items(const std::vector<std::string>& paths) {
  // The fallback folder below is taken from paths.front(), which needs at least one entry.
  if (paths.empty()) return Err(std::string("Nothing to reveal"));
  std::vector<GChars> uris;
  // Every path is checked before anything is opened: one missing item fails the whole call.
  for (const auto& path : paths) {
    std::error_code ec;
    // g_filename_to_uri accepts absolute paths only, so a relative one is resolved against the
    // working directory first.
    fs::path target = fs::absolute(fs::path(path), ec);
    if (ec || !fs::exists(target, ec))
      return Err("No such file or folder: " + quenlow::quoted(path));
    GChars item(g_filename_to_uri(target.c_str(), nullptr, nullptr));
    if (!item) return Err("Cannot reveal " + quenlow::quoted(path));
    uris.push_back(std::move(item));
  }
  // Only the first item decides the fallback: for /a/x and /b/y it is /a.
  GChars folder(g_filename_to_uri(fs::absolute(fs::path(paths.front())).parent_path().c_str(),
                                  nullptr, nullptr));
  if (!folder) return Err("Cannot reveal " + quenlow::quoted(paths.front()));

  GErrorOut error;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    open_folder(folder.get());
    return ok();
  }
  // These pointers borrow from uris, and "^as" needs the closing null. g_variant_new copies the
  // strings, so both vectors may go before the answer arrives.
  std::vector<const gchar*> items;
  for (const auto& u : uris) items.push_back(u.get());
  items.push_back(nullptr);
  // Ownership passes to on_show_items with release(); the string must outlive this function.
  auto pending = std::make_unique<std::string>(folder.get());
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items.data(), ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         5000, nullptr, on_show_items, pending.release());
  return ok();
}

std::unique_ptr<Opener> make_opener(GtkPlatform::Impl& d) { return std::make_unique<GtkOpener>(d); }

}  // namespace quenlow::platform::gtk
