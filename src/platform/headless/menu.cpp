/*
 * Keeps the application menu and its click handler in the shared state and logs the calls, without
 * drawing anything. The platform's click_menu later fetches the stored handler and calls it, which
 * is how a choice from the menu is simulated.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessMenu final : public Menu {
 public:
  HeadlessMenu(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  Status<std::string> set(const AppMenu& menu, ItemHandler on_item) override;
  void show_about(const AboutInfo& about) override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

Status<std::string> HeadlessMenu::set(const AppMenu& menu, ItemHandler on_item) {
  // Built from the argument before the lock is taken, so the mutex is held just for the two
  // assignments. Separators carry no id or text in the log.
  Json items = Json::array();
  for (const auto& item : menu.items) {
    if (item.separator)
      items.push_back({{"separator", true}});
    else
      items.push_back({{"id", item.id}, {"text", item.text}});
  }
  {
    std::lock_guard lock(s_.m);
    s_.menu = menu;
    s_.menu_handler = std::move(on_item);
  }
  // Stays outside the locked block, as record locks the state mutex itself.
  s_.record({{"call", "menu.set_app_menu"}, {"title", menu.title}, {"items", items}});
  return ok();
}

void HeadlessMenu::show_about(const AboutInfo& about) {
  s_.record({{"call", "app.about"}, {"name", about.name}, {"version", about.version}});
}

std::unique_ptr<Menu> make_menu(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessMenu>(p, s);
}

}  // namespace quenlow::platform::headless
