/*
 * Simulates a desktop in memory: calls change plain records of windows, tray, menu and
 * notifications, and write JSON entries to a log. The thread inside run_loop counts as the main
 * one; other threads reach it through a job queue, and simulated user actions go through
 * run_on_main. m_ guards most of the state, subs_m_ the event subscribers and log_m_ the log.
 * record takes m_ itself, through is_main_thread, so the methods here log only while they do not
 * hold m_. Handlers, too, are called with these locks released.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cstdint>

namespace quenlow::platform {

namespace {
Status<std::string> no_window(const std::string& label) {
  return Err(std::string("window not found: ") + label);
}
}  // namespace

HeadlessPlatform::HeadlessPlatform() = default;
HeadlessPlatform::~HeadlessPlatform() = default;

// False before run_loop starts and after it returns, even on the thread that ran it, because
// running_ is part of the test.
bool HeadlessPlatform::is_main_thread() const {
  std::lock_guard lock(m_);
  return running_ && std::this_thread::get_id() == main_id_;
}

// Jobs run in posting order. One posted before run_loop starts waits in the queue until then.
void HeadlessPlatform::post_to_main(std::function<void()> fn) {
  std::lock_guard lock(m_);
  queue_.push_back(std::move(fn));
  cv_.notify_one();
}

int HeadlessPlatform::run_loop(std::function<void()> on_ready) {
  {
    std::lock_guard lock(m_);
    main_id_ = std::this_thread::get_id();
    running_ = true;
    // At the front, so on_ready runs before jobs that were posted ahead of the loop's start.
    queue_.push_front(std::move(on_ready));
  }
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return exiting_ || !queue_.empty(); });
      // Tested before the queue, so jobs still waiting at exit are dropped without running.
      if (exiting_) break;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Called without m_, so a job can post further jobs or call exit. An empty function, such as
    // an unset on_ready, is skipped.
    if (job) job();
  }
  std::lock_guard lock(m_);
  running_ = false;
  return exit_status_;
}

// Returns to its caller: it only stores the status and wakes the loop. When a job calls it, that
// job still finishes before run_loop returns the status.
void HeadlessPlatform::exit(int status) {
  record({{"call", "process.exit"}, {"status", status}});
  std::lock_guard lock(m_);
  exit_status_ = status;
  exiting_ = true;
  cv_.notify_all();
}

void HeadlessPlatform::restart() {
  record({{"call", "process.restart"}});
  {
    std::lock_guard lock(m_);
    // Set before exit wakes the loop, so the flag is already in place when run_loop returns.
    restart_requested_ = true;
  }
  exit(0);
}

Status<std::string> HeadlessPlatform::create_window(const WindowSpec& spec) {
  {
    std::lock_guard lock(m_);
    // A duplicate label fails before anything is changed or logged.
    if (windows_.count(spec.label)) return Err(std::string("a window labelled ") + spec.label + " exists");
    // Visibility and size are copied out of the spec because later calls change them; the copies
    // move on while w.spec stays as created.
    Window w{spec, spec.visible, spec.width, spec.height};
    windows_[spec.label] = w;
    // A window created hidden does not take the focus, even when its spec asks for it.
    if (spec.visible && spec.focus) focused_ = spec.label;
  }
  record({{"call", "window.create"},
          {"label", spec.label},
          {"width", spec.width},
          {"height", spec.height},
          {"visible", spec.visible},
          {"decorations", spec.decorations},
          {"alwaysOnTop", spec.always_on_top},
          {"allWorkspaces", spec.all_workspaces},
          {"skipTaskbar", spec.skip_taskbar},
          {"transparent", spec.transparent}});
  return ok();
}

bool HeadlessPlatform::has_window(const std::string& label) const {
  std::lock_guard lock(m_);
  return windows_.count(label) > 0;
}

std::vector<std::string> HeadlessPlatform::window_labels() const {
  std::lock_guard lock(m_);
  std::vector<std::string> out;
  for (const auto& [k, _] : windows_) out.push_back(k);
  return out;
}

// Runs body under m_ with w bound to the labelled window. For an unknown label the return leaves
// the calling method itself, so the failed call is not logged. The braces release the lock before
// the record that follows each use. A body may hold several statements but no comma outside
// parentheses, which the preprocessor would read as another argument. The void cast avoids an
// unused-variable warning when body ignores w.
#define WITH_WINDOW(label, body)                     \
  {                                                  \
    std::lock_guard lock(m_);                        \
    auto it = windows_.find(label);                  \
    if (it == windows_.end()) return no_window(label); \
    auto& w = it->second;                            \
    (void)w;                                         \
    body;                                            \
  }

// Showing a window does not focus it; that takes a separate focus_window call.
Status<std::string> HeadlessPlatform::show_window(const std::string& label) {
  WITH_WINDOW(label, w.visible = true);
  record({{"call", "window.show"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessPlatform::hide_window(const std::string& label) {
  // Hiding the focused window leaves none focused; hiding another one keeps the focus where it is.
  WITH_WINDOW(label, w.visible = false; if (focused_ == label) focused_.clear());
  record({{"call", "window.hide"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessPlatform::focus_window(const std::string& label) {
  WITH_WINDOW(label, focused_ = label);
  record({{"call", "window.focus"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessPlatform::center_window(const std::string& label) {
  // The empty body leaves just the check that the window exists.
  WITH_WINDOW(label, );
  record({{"call", "window.center"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessPlatform::set_window_size(const std::string& label, int width, int height) {
  WITH_WINDOW(label, w.width = width; w.height = height);
  record({{"call", "window.set_size"}, {"label", label}, {"width", width}, {"height", height}});
  return ok();
}

Status<std::string> HeadlessPlatform::reload_window(const std::string& label) {
  WITH_WINDOW(label, );
  record({{"call", "window.reload"}, {"label", label}});
  // The page hears of the reload as an ordinary event, so a successful call leaves two log
  // entries: window.reload, then event.deliver.
  deliver_event(label, Json{{"event", "quenlow://reload"}, {"payload", nullptr}});
  return ok();
}
#undef WITH_WINDOW

// An unknown label gives nullopt rather than false, so callers can tell a missing window from a
// hidden one. is_window_focused does the same.
std::optional<bool> HeadlessPlatform::is_window_visible(const std::string& label) const {
  std::lock_guard lock(m_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.visible;
}

std::optional<bool> HeadlessPlatform::is_window_focused(const std::string& label) const {
  std::lock_guard lock(m_);
  if (!windows_.count(label)) return std::nullopt;
  return focused_ == label;
}

void HeadlessPlatform::on_close_requested(std::function<bool(const std::string&)> handler) {
  close_handler_ = std::move(handler);
}
void HeadlessPlatform::on_reopen(std::function<void()> handler) { reopen_handler_ = std::move(handler); }

void HeadlessPlatform::request_close(const std::string& label) {
  run_on_main([this, label] {
    record({{"call", "window.close_requested"}, {"label", label}});
    // Without a handler the close is allowed; a handler that returns false keeps the window. It
    // runs before m_ is taken, so it can call the window methods.
    bool allow = close_handler_ ? close_handler_(label) : true;
    if (allow) {
      std::lock_guard lock(m_);
      // Does nothing for an unknown label, though such a request was still logged and put to the
      // handler.
      windows_.erase(label);
    }
  });
}

void HeadlessPlatform::simulate_reopen() {
  run_on_main([this] {
    record({{"call", "app.reopen"}});
    if (reopen_handler_) reopen_handler_();
  });
}

void HeadlessPlatform::deliver_event(const std::string& label, const Json& message) {
  // The name only: payloads may carry what the user captured.
  record({{"call", "event.deliver"}, {"label", label}, {"event", message.value("event", "")}});
  std::string line = message.dump();
  // Subscribers are copied out and called without subs_m_, so one can unsubscribe from inside its
  // own callback. One removed after the copy was made can still receive this line.
  std::vector<Subscriber> targets;
  {
    std::lock_guard lock(subs_m_);
    for (const auto& [_, s] : subs_)
      if (s.first == label) targets.push_back(s.second);
  }
  for (auto& t : targets) t(line);
}

int HeadlessPlatform::subscribe(const std::string& label, Subscriber s) {
  std::lock_guard lock(subs_m_);
  // The counter only grows, so a late unsubscribe with an old id cannot remove a newer subscriber.
  int id = next_sub_++;
  subs_[id] = {label, std::move(s)};
  return id;
}

void HeadlessPlatform::unsubscribe(int id) {
  std::lock_guard lock(subs_m_);
  subs_.erase(id);
}

Status<std::string> HeadlessPlatform::open_url(const std::string& url) {
  std::optional<std::string> error;
  {
    std::lock_guard lock(m_);
    // Read once, so the logged "ok" and the returned status agree even if another thread changes
    // the setting in between.
    error = open_url_error_;
  }
  record({{"call", "opener.open_url"}, {"url", url}, {"ok", !error.has_value()}});
  if (error) return Err(*error);
  return ok();
}

// The error applies to every later open_url until it is replaced; nullopt makes opening succeed
// again.
void HeadlessPlatform::fail_open_url_with(std::optional<std::string> error) {
  std::lock_guard lock(m_);
  open_url_error_ = std::move(error);
}

Status<std::string> HeadlessPlatform::reveal_item(const std::string& path) {
  record({{"call", "opener.reveal_item"}, {"path", path}});
  return ok();
}

std::optional<std::vector<std::string>> HeadlessPlatform::file_dialog(const DialogRequest& req) {
  // Stays null when no answer is queued, which ends like a queued null: nullopt.
  Json answer = nullptr;
  {
    std::lock_guard lock(m_);
    if (!dialog_answers_.empty()) {
      answer = dialog_answers_.front();
      dialog_answers_.pop_front();
    }
  }
  record({{"call", "dialog.open"}, {"title", req.title}, {"directory", req.directory}, {"save", req.save}});
  if (answer.is_null()) return std::nullopt;
  std::vector<std::string> out;
  // A string gives a single path and an array gives its string entries. Any other value gives an
  // empty list, which differs from nullopt.
  if (answer.is_string()) out.push_back(answer.get<std::string>());
  else if (answer.is_array())
    for (const auto& p : answer)
      if (p.is_string()) out.push_back(p.get<std::string>());
  return out;
}

void HeadlessPlatform::queue_dialog_answer(Json answer) {
  std::lock_guard lock(m_);
  dialog_answers_.push_back(std::move(answer));
}

void HeadlessPlatform::attach(Host& host, AssetLookup assets) {
  // Kept as a bare pointer without ownership, so the host must outlive its use through this
  // object.
  host_ = &host;
  assets_ = std::move(assets);
}

void HeadlessPlatform::register_uri_scheme(const std::string& scheme, SchemeHandler handler) {
  schemes_[scheme] = std::move(handler);
}

// The pointer leads into schemes_ itself: registering the same name again changes the handler
// behind it. Null means the scheme is not registered.
const SchemeHandler* HeadlessPlatform::scheme(const std::string& name) const {
  auto it = schemes_.find(name);
  return it == schemes_.end() ? nullptr : &it->second;
}

void HeadlessPlatform::set_data_dir(const std::string& dir) { record({{"call", "webview.data_dir"}, {"dir", dir}}); }

namespace {
// Width and height from a PNG's header chunk; zeros when it is no PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  static const char signature[] = "\x89PNG\r\n\x1a\n";
  // 24 bytes cover the signature (0 to 7), the chunk's length (8 to 11) and type (12 to 15), the
  // width (16 to 19) and the height (20 to 23). Testing the size first keeps the compares and
  // reads below in range.
  if (png.size() < 24 || png.compare(0, 8, signature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&png](std::size_t at) {
    std::uint32_t v = 0;
    // Big-endian: the bytes 00 00 01 20 give 1 * 256 + 32 = 288. The cast keeps a byte of 0x80 or
    // more from being sign-extended over the higher bits where char is signed.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}
}  // namespace

Status<std::string> HeadlessPlatform::create_tray(const TraySpec& spec, ItemHandler on_item) {
  Json items = Json::array();
  for (const auto& item : spec.items) items.push_back({{"id", item.id}, {"text", item.text}});
  // Measured for the log only: an image that is no PNG is logged as 0 by 0 and the tray is still
  // created.
  auto [width, height] = png_size(spec.png);
  {
    std::lock_guard lock(m_);
    // A second tray is refused without a log entry, and the first keeps its items and handler.
    if (tray_) return Err(std::string("a tray icon exists"));
    tray_ = spec;
    tray_handler_ = std::move(on_item);
  }
  record({{"call", "tray.create"},
          {"id", spec.id},
          {"items", items},
          {"imageBytes", spec.png.size()},
          {"imageWidth", width},
          {"imageHeight", height}});
  return ok();
}

Status<std::string> HeadlessPlatform::set_tray_item_text(const std::string& id, const std::string& text) {
  {
    std::lock_guard lock(m_);
    if (!tray_) return Err(std::string("no tray icon"));
    auto it = std::find_if(tray_->items.begin(), tray_->items.end(), [&](const TrayItem& i) { return i.id == id; });
    if (it == tray_->items.end()) return Err("no tray item " + id);
    // Changes the stored spec, so tray() reports the new text. The two failures above return
    // before anything is logged.
    it->text = text;
  }
  record({{"call", "tray.set_text"}, {"id", id}, {"text", text}});
  return ok();
}

Status<std::string> HeadlessPlatform::set_app_menu(const AppMenu& menu, ItemHandler on_item) {
  Json items = Json::array();
  for (const auto& item : menu.items) {
    // A separator is logged as a flag alone, without id or text.
    if (item.separator) items.push_back({{"separator", true}});
    else items.push_back({{"id", item.id}, {"text", item.text}});
  }
  {
    std::lock_guard lock(m_);
    // Unlike the tray, the menu can be set again; menu and handler are replaced under one lock, so
    // a click does not find the old handler once the new menu is in place.
    menu_ = menu;
    menu_handler_ = std::move(on_item);
  }
  record({{"call", "menu.set_app_menu"}, {"title", menu.title}, {"items", items}});
  return ok();
}

void HeadlessPlatform::show_about(const AboutInfo& about) {
  record({{"call", "app.about"}, {"name", about.name}, {"version", about.version}});
}

Status<std::string> HeadlessPlatform::show_notification(const std::string& title, const std::string& body) {
  bool present;
  {
    std::lock_guard lock(m_);
    // Read once, so the logged "delivered" matches the returned status. An undelivered
    // notification is logged too, unlike a call on an unknown window.
    present = notification_server_;
  }
  record({{"call", "notification.show"}, {"title", title}, {"body", body}, {"delivered", present}});
  if (!present) return Err(std::string("no notification server"));
  return ok();
}

void HeadlessPlatform::on_notification_clicked(std::function<void()> handler) {
  std::lock_guard lock(m_);
  notification_click_handler_ = std::move(handler);
}

bool HeadlessPlatform::notification_server_available() {
  std::lock_guard lock(m_);
  return notification_server_;
}

void HeadlessPlatform::set_notification_server(bool present) {
  std::lock_guard lock(m_);
  notification_server_ = present;
}

void HeadlessPlatform::on_open_urls(std::function<void(const std::vector<std::string>&)> handler) {
  std::lock_guard lock(m_);
  open_urls_handler_ = std::move(handler);
}

// The id is not checked against the tray's items: whatever is given is logged and passed to the
// handler.
void HeadlessPlatform::click_tray(const std::string& id) {
  run_on_main([this, id] {
    record({{"call", "tray.click"}, {"id", id}});
    // Copied under m_ and called after its release, so the handler can use methods that take m_,
    // such as set_tray_item_text. The menu, notification and address simulations below follow the
    // same pattern.
    ItemHandler handler;
    {
      std::lock_guard lock(m_);
      handler = tray_handler_;
    }
    if (handler) handler(id);
  });
}

void HeadlessPlatform::click_menu(const std::string& id) {
  run_on_main([this, id] {
    record({{"call", "menu.click"}, {"id", id}});
    ItemHandler handler;
    {
      std::lock_guard lock(m_);
      handler = menu_handler_;
    }
    if (handler) handler(id);
  });
}

void HeadlessPlatform::simulate_notification_click() {
  run_on_main([this] {
    record({{"call", "notification.click"}});
    std::function<void()> handler;
    {
      std::lock_guard lock(m_);
      handler = notification_click_handler_;
    }
    if (handler) handler();
  });
}

void HeadlessPlatform::simulate_open_urls(std::vector<std::string> urls) {
  run_on_main([this, urls = std::move(urls)] {
    // Logs how many addresses arrived, not the addresses. With no handler set they are then
    // dropped.
    record({{"call", "app.open_urls"}, {"count", urls.size()}});
    std::function<void(const std::vector<std::string>&)> handler;
    {
      std::lock_guard lock(m_);
      handler = open_urls_handler_;
    }
    if (handler) handler(urls);
  });
}

// Returns a copy, which later text changes do not reach; nullopt until create_tray has succeeded.
std::optional<TraySpec> HeadlessPlatform::tray() const {
  std::lock_guard lock(m_);
  return tray_;
}

std::optional<AppMenu> HeadlessPlatform::app_menu() const {
  std::lock_guard lock(m_);
  return menu_;
}

std::optional<Json> HeadlessPlatform::window_properties(const std::string& label) const {
  std::lock_guard lock(m_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  const Window& w = it->second;
  // Visibility and size are the current values; the rest come from the creation spec, some under
  // other names, such as all_workspaces as "sticky".
  return Json{{"visible", w.visible},
              {"width", w.width},
              {"height", w.height},
              {"decorated", w.spec.decorations},
              {"keepAbove", w.spec.always_on_top},
              {"sticky", w.spec.all_workspaces},
              {"skipTaskbar", w.spec.skip_taskbar},
              {"transparent", w.spec.transparent}};
}

void HeadlessPlatform::record(Json entry) const {
  // is_main_thread takes and releases m_ before log_m_ is locked, so the two are not held together
  // here. Setting a key needs entry to be an object or null.
  entry["thread"] = is_main_thread() ? "main" : "other";
  std::lock_guard lock(log_m_);
  log_.push_back(std::move(entry));
}

Json HeadlessPlatform::log() const {
  std::lock_guard lock(log_m_);
  return log_;
}

void HeadlessPlatform::clear_log() {
  std::lock_guard lock(log_m_);
  // An empty array rather than null, so log() still returns an array after clearing.
  log_ = Json::array();
}

}  // namespace quenlow::platform
