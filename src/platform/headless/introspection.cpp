/*
 * Answers a snapshot of one window's properties as JSON, read from the shared window records under
 * the state mutex. Visibility, size and acceleration come from the record's own fields, which the
 * window calls change later. The other values come from the spec the window was created with.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessIntrospection final : public Introspection {
 public:
  HeadlessIntrospection(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  std::optional<Json> window_properties(const std::string& label) const override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

std::optional<Json> HeadlessIntrospection::window_properties(const std::string& label) const {
  std::lock_guard lock(s_.m);
  auto it = s_.windows.find(label);
  // An unknown label gives no value rather than an object of defaults, so callers can tell it from
  // a hidden window.
  if (it == s_.windows.end()) return std::nullopt;
  const State::Window& w = it->second;
  return Json{{"visible", w.visible},
              {"width", w.width},
              {"height", w.height},
              {"decorated", w.spec.decorations},
              {"keepAbove", w.spec.always_on_top},
              {"sticky", w.spec.all_workspaces},
              {"skipTaskbar", w.spec.skip_taskbar},
              {"transparent", w.spec.transparent},
              {"accelerated", w.accelerated}};
}

std::unique_ptr<Introspection> make_introspection(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessIntrospection>(p, s);
}

}  // namespace quenlow::platform::headless
