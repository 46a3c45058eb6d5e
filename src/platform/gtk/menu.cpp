/*
 * Builds the application's menu bar from an AppMenu and shows the About dialog. Each item becomes
 * a GSimpleAction on the GtkApplication, and its menu entry refers to that action as "app." plus
 * the item id. An activation comes back through on_menu_action, which hands the action's name, the
 * same id, to the handler kept in the shared Impl.
 */
#include "platform/gtk/state.h"

namespace quenlow::platform::gtk {

namespace {

void on_menu_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  run_item_handler(impl->menu_handler, g_action_get_name(G_ACTION(action)));
}

}  // namespace

namespace {

class GtkMenu final : public Menu {
 public:
  explicit GtkMenu(GtkPlatform::Impl& d) : d_(d) {}
  Status<std::string> set(const AppMenu& menu, ItemHandler on_item) override;
  void show_about(const AboutInfo& about) override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

Status<std::string> GtkMenu::set(const AppMenu& menu, ItemHandler on_item) {
  GtkPlatform::Impl& d = d_;
  // on_main is also false while the platform is not running, so a call made too early is refused
  // here even on the right thread.
  if (!d_.on_main()) return Err(std::string("the menu is set on the main thread"));
  if (!d.app) return Err(std::string("the application is not running"));
  // The product name also names the notifications and the About dialog.
  g_set_application_name(menu.title.c_str());
  d.menu_handler = std::move(on_item);
  auto bar = adopt(g_menu_new());
  auto submenu = adopt(g_menu_new());
  auto section = adopt(g_menu_new());
  // Separators become sections, the menu model's way of grouping items.
  auto close_section = [&] {
    // Empty sections are dropped: A, separator, separator, B gives the two sections [A] and [B],
    // since the second separator finds nothing collected.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(section.get()));
    section = adopt(g_menu_new());
  };
  for (const auto& item : menu.items) {
    if (item.separator) {
      close_section();
      continue;
    }
    // GLib accepts letters, digits, '-' and '.' here: "file.open" passes, "open file" and an empty
    // id do not.
    if (!g_action_name_is_valid(item.id.c_str())) return Err("invalid menu item id " + item.id);
    auto action = adopt(g_simple_action_new(item.id.c_str(), nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_menu_action), &d);
    // The map takes its own reference and drops an older action of the same name, so setting the
    // menu again does not make an item fire twice.
    g_action_map_add_action(G_ACTION_MAP(d.app.get()), G_ACTION(action.get()));
    g_menu_append(section.get(), item.text.c_str(), ("app." + item.id).c_str());
  }
  close_section();
  g_menu_append_submenu(bar.get(), menu.title.c_str(), G_MENU_MODEL(submenu.get()));
  gtk_application_set_menubar(d.app.get(), G_MENU_MODEL(bar.get()));
  return ok();
}

void GtkMenu::show_about(const AboutInfo& about) {
  GtkPlatform::Impl* d = &d_;
  // The texts are copied into the task, which may run after the caller's AboutInfo is gone.
  d_.self.loop().run_on_main([d, about] {
    gtk_show_about_dialog(d->dialog_parent(), "program-name", about.name.c_str(), "version",
                          about.version.c_str(), nullptr);
  });
}

std::unique_ptr<Menu> make_menu(GtkPlatform::Impl& d) { return std::make_unique<GtkMenu>(d); }

}  // namespace quenlow::platform::gtk
