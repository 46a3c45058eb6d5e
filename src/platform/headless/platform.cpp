/*
 * Ties the headless roles together around one shared State and offers the controls that stand in
 * for a user or a desktop. The simulated actions (close, reopen, clicks, opened URLs) are sent
 * through run_on_main, log themselves and then call the handler the host installed. The getters
 * copy state out under its mutex. The call log and the event subscribers have mutexes of their
 * own.
 */
#include "platform/headless/headless_platform.h"

#include "platform/headless/state.h"

namespace quenlow::platform {

using namespace headless;

// The factories are given a reference to the State, so state_ has to be built before them. Members
// are initialised in the order the class declares them, whatever the order written here.
HeadlessPlatform::HeadlessPlatform()
    : state_(std::make_unique<State>()),
      loop_(make_main_loop(*this, *state_)),
      windows_(make_windows(*this, *state_)),
      schemes_(make_schemes(*this, *state_)),
      tray_(make_tray(*this, *state_)),
      menu_(make_menu(*this, *state_)),
      notifications_(make_notifications(*this, *state_)),
      dialogs_(make_dialogs(*this, *state_)),
      opener_(make_opener(*this, *state_)),
      deep_links_(make_deep_links(*this, *state_)),
      introspection_(make_introspection(*this, *state_)),
      shortcuts_(std::make_unique<HeadlessGlobalShortcuts>(*this)) {}
// Defaulted here rather than in the header because deleting a State needs its full definition,
// which state.h provides.
HeadlessPlatform::~HeadlessPlatform() = default;

Host* HeadlessPlatform::host() const { return state_->host; }
const AssetLookup& HeadlessPlatform::assets() const { return state_->assets; }
int HeadlessPlatform::exit_status() const {
  std::lock_guard lock(state_->m);
  return state_->exit_status;
}
bool HeadlessPlatform::restart_requested() const {
  std::lock_guard lock(state_->m);
  return state_->restart_requested;
}

const SchemeHandler* HeadlessPlatform::scheme(const std::string& name) const {
  std::lock_guard lock(state_->m);
  auto it = state_->schemes.find(name);
  // The pointer outlives the lock. A std::map does not move its entries, so it stays valid while
  // further schemes are added.
  return it == state_->schemes.end() ? nullptr : &it->second;
}

std::vector<std::string> HeadlessPlatform::scheme_names() const {
  std::lock_guard lock(state_->m);
  std::vector<std::string> out;
  for (const auto& [name, _] : state_->schemes) out.push_back(name);
  return out;
}

// Plays the part of a user closing a window. The close handler decides: true removes the window's
// record, false leaves it in place, and with no handler the close is allowed.
void HeadlessPlatform::request_close(const std::string& label) {
  loop().run_on_main([this, label] {
    state_->record({{"call", "window.close_requested"}, {"label", label}});
    // Called without the state mutex, so the handler may use window methods that lock it.
    bool allow = state_->close_handler ? state_->close_handler(label) : true;
    if (allow) {
      std::lock_guard lock(state_->m);
      state_->windows.erase(label);
    }
  });
}

void HeadlessPlatform::simulate_reopen() {
  loop().run_on_main([this] {
    state_->record({{"call", "app.reopen"}});
    if (state_->reopen_handler) state_->reopen_handler();
  });
}

// Registers a callback for the events of one window label. Ids count up from 1 and are not reused
// after unsubscribe, so an old id cannot remove a newer subscriber.
int HeadlessPlatform::subscribe(const std::string& label, Subscriber s) {
  std::lock_guard lock(state_->subs_m);
  int id = state_->next_sub++;
  state_->subs[id] = {label, std::move(s)};
  return id;
}

void HeadlessPlatform::unsubscribe(int id) {
  std::lock_guard lock(state_->subs_m);
  state_->subs.erase(id);
}

// Passing no value makes open_url succeed again.
void HeadlessPlatform::fail_open_url_with(std::optional<std::string> error) {
  std::lock_guard lock(state_->m);
  state_->open_url_error = std::move(error);
}

void HeadlessPlatform::queue_dialog_answer(Json answer) {
  std::lock_guard lock(state_->m);
  state_->dialog_answers.push_back(std::move(answer));
}

void HeadlessPlatform::attach(Host& host, AssetLookup assets) {
  // Only the address is kept, so the host must live as long as it is used through this platform.
  state_->host = &host;
  state_->assets = std::move(assets);
}

void HeadlessPlatform::set_notification_server(bool present) {
  std::lock_guard lock(state_->m);
  state_->notification_server = present;
}

// Simulates a click on a tray item. The id reaches the handler as given, without a lookup in the
// tray's items.
void HeadlessPlatform::click_tray(const std::string& id) {
  loop().run_on_main([this, id] {
    state_->record({{"call", "tray.click"}, {"id", id}});
    ItemHandler handler;
    {
      std::lock_guard lock(state_->m);
      // Copied under the lock and called after it is released: a handler that calls set_item_text
      // would otherwise deadlock on the same mutex. The other simulated clicks follow this
      // pattern.
      handler = state_->tray_handler;
    }
    if (handler) handler(id);
  });
}

void HeadlessPlatform::click_menu(const std::string& id) {
  loop().run_on_main([this, id] {
    state_->record({{"call", "menu.click"}, {"id", id}});
    ItemHandler handler;
    {
      std::lock_guard lock(state_->m);
      handler = state_->menu_handler;
    }
    if (handler) handler(id);
  });
}

void HeadlessPlatform::simulate_notification_click() {
  loop().run_on_main([this] {
    state_->record({{"call", "notification.click"}});
    std::function<void()> handler;
    {
      std::lock_guard lock(state_->m);
      handler = state_->notification_click_handler;
    }
    if (handler) handler();
  });
}

void HeadlessPlatform::simulate_open_urls(std::vector<std::string> urls) {
  loop().run_on_main([this, urls = std::move(urls)] {
    // Logs how many URLs came, not the URLs themselves.
    state_->record({{"call", "app.open_urls"}, {"count", urls.size()}});
    std::function<void(const std::vector<std::string>&)> handler;
    {
      std::lock_guard lock(state_->m);
      handler = state_->open_urls_handler;
    }
    if (handler) handler(urls);
  });
}

std::optional<TraySpec> HeadlessPlatform::tray_spec() const {
  std::lock_guard lock(state_->m);
  // Returns a copy that includes texts changed since creation, as set_item_text edits the stored
  // spec.
  return state_->tray;
}

std::optional<AppMenu> HeadlessPlatform::app_menu() const {
  std::lock_guard lock(state_->m);
  return state_->menu;
}

void HeadlessPlatform::record(Json entry) const { state_->record(std::move(entry)); }

Json HeadlessPlatform::log() const {
  // The log has its own mutex because record reads the state mutex first and then appends; here
  // just the log is needed.
  std::lock_guard lock(state_->log_m);
  return state_->log;
}

void HeadlessPlatform::clear_log() {
  std::lock_guard lock(state_->log_m);
  state_->log = Json::array();
}

}  // namespace quenlow::platform
