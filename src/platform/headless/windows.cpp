/*
 * Models windows as records in a map keyed by label, with no real window behind them. Methods
 * change or read a record under the state mutex and, when they change something, log the call
 * after releasing it, because record locks that mutex again. Focus is one label shared by all
 * windows. Events take another path: deliver_event turns a message into text and hands it to the
 * subscribers registered for that label.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

// The shared error for a label that has no record, so the window methods fail with the same
// wording.
Status<std::string> no_window(const std::string& label) {
  return Err(std::string("window not found: ") + label);
}

namespace {

class HeadlessWindows final : public Windows {
 public:
  HeadlessWindows(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  Status<std::string> create(const WindowSpec& spec) override;
  bool exists(const std::string& label) const override;
  std::vector<std::string> labels() const override;
  Status<std::string> show(const std::string& label) override;
  Status<std::string> hide(const std::string& label) override;
  Status<std::string> focus(const std::string& label) override;
  Status<std::string> center(const std::string& label) override;
  Status<std::string> set_size(const std::string& label, int w, int h) override;
  Status<std::string> reload(const std::string& label) override;
  Status<std::string> load_page(const std::string& label) override;
  Status<std::string> accelerate(const std::string& label) override;
  std::optional<bool> is_visible(const std::string& label) const override;
  std::optional<bool> is_focused(const std::string& label) const override;
  std::optional<bool> is_see_through(const std::string& label) const override;
  void on_close_requested(std::function<bool(const std::string&)> handler) override;
  void deliver_event(const std::string& label, const Json& message) override;
  void set_data_dir(const std::string& dir) override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

Status<std::string> HeadlessWindows::create(const WindowSpec& spec) {
  {
    std::lock_guard lock(s_.m);
    // Labels are unique: a second create with the same one fails, leaves the first window as it
    // was and logs nothing.
    if (s_.windows.count(spec.label))
      return Err(std::string("a window labelled ") + spec.label + " exists");
    // Filled by position, so the order must follow the fields of State::Window: spec, visible,
    // width, height, accelerated.
    State::Window w{spec, spec.visible, spec.width, spec.height, spec.accelerated};
    s_.windows[spec.label] = w;
    // A window created hidden does not take focus, even if its spec asks for it.
    if (spec.visible && spec.focus) s_.focused = spec.label;
  }
  s_.record({{"call", "window.create"},
             {"label", spec.label},
             {"width", spec.width},
             {"height", spec.height},
             {"visible", spec.visible},
             {"decorations", spec.decorations},
             {"alwaysOnTop", spec.always_on_top},
             {"allWorkspaces", spec.all_workspaces},
             {"skipTaskbar", spec.skip_taskbar},
             {"transparent", spec.transparent},
             {"accelerated", spec.accelerated}});
  return ok();
}

bool HeadlessWindows::exists(const std::string& label) const {
  std::lock_guard lock(s_.m);
  return s_.windows.count(label) > 0;
}

std::vector<std::string> HeadlessWindows::labels() const {
  std::lock_guard lock(s_.m);
  std::vector<std::string> out;
  // The map is ordered, so the labels come out sorted, not in order of creation.
  for (const auto& [k, _] : s_.windows) out.push_back(k);
  return out;
}

// Runs body on the window's record, named w, with the state mutex held. The return leaves the
// calling method, so an unknown label ends the call before it is logged. The braces release the
// lock before the code that follows, which record depends on. The cast to void quiets the unused
// warning when body is empty. A comma outside parentheses in body would be read as a third macro
// argument.
#define WITH_WINDOW(label, body)                         \
  {                                                      \
    std::lock_guard lock(s_.m);                          \
    auto it = s_.windows.find(label);                    \
    if (it == s_.windows.end()) return no_window(label); \
    auto& w = it->second;                                \
    (void)w;                                             \
    body;                                                \
  }

Status<std::string> HeadlessWindows::show(const std::string& label) {
  WITH_WINDOW(label, w.visible = true);
  s_.record({{"call", "window.show"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessWindows::hide(const std::string& label) {
  // Hiding the focused window leaves no window focused; hiding another one leaves the focus alone.
  WITH_WINDOW(label, w.visible = false; if (s_.focused == label) s_.focused.clear());
  s_.record({{"call", "window.hide"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessWindows::focus(const std::string& label) {
  // Focus is a single label, so setting it here takes it from whichever window had it.
  WITH_WINDOW(label, s_.focused = label);
  s_.record({{"call", "window.focus"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessWindows::center(const std::string& label) {
  // The empty body leaves just the check that the window exists; reload and load_page use it the
  // same way.
  WITH_WINDOW(label, );
  s_.record({{"call", "window.center"}, {"label", label}});
  return ok();
}

Status<std::string> HeadlessWindows::set_size(const std::string& label, int width, int height) {
  // Changes the record, not the spec, so the spec keeps the size asked for at creation.
  WITH_WINDOW(label, w.width = width; w.height = height);
  s_.record({{"call", "window.set_size"}, {"label", label}, {"width", width}, {"height", height}});
  return ok();
}

Status<std::string> HeadlessWindows::reload(const std::string& label) {
  WITH_WINDOW(label, );
  s_.record({{"call", "window.reload"}, {"label", label}});
  // The page is told to reload through an ordinary event, so one reload logs two entries,
  // window.reload and then event.deliver. It has to follow the locked block, as deliver_event
  // records too.
  deliver_event(label, Json{{"event", "quenlow://reload"}, {"payload", nullptr}});
  return ok();
}
// The browser that shows a page loads it; the call is recorded for tests.
Status<std::string> HeadlessWindows::load_page(const std::string& label) {
  WITH_WINDOW(label, );
  s_.record({{"call", "window.load_page"}, {"label", label}});
  return ok();
}
// Recorded only when it changes something, as the GTK backend switches only once.
Status<std::string> HeadlessWindows::accelerate(const std::string& label) {
  // Holds the old value past the macro's block, where w is gone. The starting value is not relied
  // on: the body overwrites it, or the method has already returned.
  bool was = true;
  // Reading and setting under one lock means that of two callers at once, just one sees false and
  // logs the switch.
  WITH_WINDOW(label, was = w.accelerated; w.accelerated = true);
  if (!was) s_.record({{"call", "window.accelerate"}, {"label", label}});
  return ok();
}
#undef WITH_WINDOW

std::optional<bool> HeadlessWindows::is_visible(const std::string& label) const {
  std::lock_guard lock(s_.m);
  auto it = s_.windows.find(label);
  if (it == s_.windows.end()) return std::nullopt;
  return it->second.visible;
}

std::optional<bool> HeadlessWindows::is_focused(const std::string& label) const {
  std::lock_guard lock(s_.m);
  // No value means there is no such window; false means it exists without the focus.
  if (!s_.windows.count(label)) return std::nullopt;
  return s_.focused == label;
}

// The headless screen composites: what a window asked for is what it is.
std::optional<bool> HeadlessWindows::is_see_through(const std::string& label) const {
  std::lock_guard lock(s_.m);
  auto it = s_.windows.find(label);
  if (it == s_.windows.end()) return std::nullopt;
  // Both conditions count: a transparent window with decorations answers false.
  return it->second.spec.transparent && !it->second.spec.decorations;
}

void HeadlessWindows::on_close_requested(std::function<bool(const std::string&)> handler) {
  // One handler serves all windows and a later one replaces it. It gets the label, and
  // request_close acts on its answer.
  s_.close_handler = std::move(handler);
}

void HeadlessWindows::deliver_event(const std::string& label, const Json& message) {
  // The name only: payloads may carry what the user captured.
  s_.record({{"call", "event.deliver"}, {"label", label}, {"event", message.value("event", "")}});
  // Serialised once, so the subscribers receive the same text.
  std::string line = message.dump();
  // The callbacks are copied out first and called with the lock released, so one may subscribe or
  // unsubscribe without deadlock. One that is removed after the copy still gets this event. With
  // no match the event is logged and reaches nobody.
  std::vector<HeadlessPlatform::Subscriber> targets;
  {
    std::lock_guard lock(s_.subs_m);
    for (const auto& [_, s] : s_.subs)
      if (s.first == label) targets.push_back(s.second);
  }
  for (auto& t : targets) t(line);
}

// The directory is recorded and has no other effect here.
void HeadlessWindows::set_data_dir(const std::string& dir) {
  s_.record({{"call", "webview.data_dir"}, {"dir", dir}});
}

std::unique_ptr<Windows> make_windows(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessWindows>(p, s);
}

}  // namespace quenlow::platform::headless
