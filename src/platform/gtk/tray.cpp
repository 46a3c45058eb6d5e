#include "platform/gtk/state.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/quote.h"

namespace quenlow::platform::gtk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kItemIdKey = "quenlow-item-id";

void on_tray_item(GtkMenuItem* item, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  run_item_handler(impl->tray_handler,
                   static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey)));
}

void add_icon_search_folder(const fs::path& dir) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = dir.string() == path[i];
  g_strfreev(path);
  if (!present) gtk_icon_theme_append_search_path(theme, dir.c_str());
}

}  // namespace

namespace {

class GtkTray final : public Tray {
 public:
  explicit GtkTray(GtkPlatform::Impl& d) : d_(d) {}
  Status<std::string> create(const TraySpec& spec, ItemHandler on_item) override;
  Status<std::string> set_item_text(const std::string& id, const std::string& text) override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

Status<std::string> GtkTray::create(const TraySpec& spec, ItemHandler on_item) {
  GtkPlatform::Impl& d = d_;
  if (!d_.on_main()) return Err(std::string("the tray is created on the main thread"));
  if (d.indicator) return Err(std::string("a tray icon exists"));
  // The indicator takes an icon by name from a folder: the image goes to a folder of this
  // user's own, named after the tray.
  fs::path dir = fs::path(g_get_user_runtime_dir()) / d.identifier / "tray";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return Err("could not create " + quenlow::quoted(dir.string()) + ": " + std::strerror(errno));
  fs::path file = dir / (spec.id + ".png");
  GErrorOut error;
  if (!g_file_set_contents(file.c_str(), spec.png.data(), static_cast<gssize>(spec.png.size()),
                           error.out()))
    return Err(std::string("could not write the tray image: ") + error.message());

  d.tray_menu = own_toplevel(gtk_menu_new());
  for (const auto& item : spec.items) {
    GtkWidget* w = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(w), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    g_signal_connect(w, "activate", G_CALLBACK(on_tray_item), &d);
    gtk_menu_shell_append(GTK_MENU_SHELL(d.tray_menu.get()), w);
    d.tray_items[item.id] = w;
  }
  gtk_widget_show_all(d.tray_menu.get());
  d.tray_handler = std::move(on_item);
  // Without a status-notifier host the indicator falls back to a status icon and looks for its
  // folder in the icon theme's search path with a loop that reads past the path's end when the
  // folder is not there (libayatana-appindicator 0.5.92): the folder goes in first, so the loop
  // stops at it. The indicator would have added it itself.
  add_icon_search_folder(dir);
  d.indicator = adopt(app_indicator_new_with_path(
      spec.id.c_str(), spec.id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str()));
  app_indicator_set_status(d.indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(d.indicator.get(), GTK_MENU(d.tray_menu.get()));
  return ok();
}

Status<std::string> GtkTray::set_item_text(const std::string& id, const std::string& text) {
  GtkPlatform::Impl* d = &d_;
  auto set = [d, id, text]() -> Status<std::string> {
    auto it = d->tray_items.find(id);
    if (it == d->tray_items.end()) return Err("no tray item " + id);
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
    return ok();
  };
  if (d_.on_main()) return set();
  d_.queue->post([set] { (void)set(); });
  return ok();
}

std::unique_ptr<Tray> make_tray(GtkPlatform::Impl& d) { return std::make_unique<GtkTray>(d); }

}  // namespace quenlow::platform::gtk
