#include "platform/gtk/state.h"

#include <filesystem>

#include "core/quote.h"

namespace quenlow::platform::gtk {

namespace fs = std::filesystem;

namespace {
void open_folder(const std::string& folder_uri) {
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, error.out()))
    log::line(std::string("[opener] could not open the folder: ") + error.message());
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GErrorOut error;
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
  Status<std::string> reveal_item(const std::string& path) override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

Status<std::string> GtkOpener::open_url(const std::string& url) {
  GPtr<GAppLaunchContext> launch;
  if (d_.on_main())
    if (GdkDisplay* display = gdk_display_get_default())
      launch = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), launch.get(), error.out()))
    return Err(std::string(error.message()));
  return ok();
}

Status<std::string> GtkOpener::reveal_item(const std::string& path) {
  std::error_code ec;
  fs::path target = fs::absolute(fs::path(path), ec);
  if (ec || !fs::exists(target, ec)) return Err("No such file or folder: " + quenlow::quoted(path));
  GChars item(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  GChars folder(g_filename_to_uri(target.parent_path().c_str(), nullptr, nullptr));
  if (!item || !folder) return Err("Cannot reveal " + quenlow::quoted(path));

  GErrorOut error;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    open_folder(folder.get());
    return ok();
  }
  const gchar* items[] = {item.get(), nullptr};
  auto pending = std::make_unique<std::string>(folder.get());
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, on_show_items, pending.release());
  return ok();
}

std::unique_ptr<Opener> make_opener(GtkPlatform::Impl& d) { return std::make_unique<GtkOpener>(d); }

}  // namespace quenlow::platform::gtk
