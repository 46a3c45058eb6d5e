/*
 * Keeps press handlers in a map keyed by the accelerator's canonical text. Registering,
 * unregistering and pressing write to the platform's log before they touch the map, which m_
 * guards. A press goes through the main loop and looks its handler up there.
 */
#include "platform/headless/global_shortcut.h"

#include "platform/headless/headless_platform.h"

namespace quenlow::platform {

Status<std::string> HeadlessGlobalShortcuts::register_shortcut(const Accelerator& accelerator,
                                                               PressHandler on_press) {
  const std::string canonical = accelerator.canonical();
  const bool refused = canonical == kRefused;
  platform_.record(
      {{"call", "global_shortcut.register"}, {"accelerator", canonical}, {"ok", !refused}});
  if (refused)
    return Err("Couldn't register " + accelerator.display() +
               ": another application already uses it.");
  std::lock_guard lock(m_);
  // Registering a held combination again replaces its handler and still succeeds.
  held_[canonical] = std::move(on_press);
  return ok();
}

Status<std::string> HeadlessGlobalShortcuts::unregister(const Accelerator& accelerator) {
  const std::string canonical = accelerator.canonical();
  platform_.record({{"call", "global_shortcut.unregister"}, {"accelerator", canonical}});
  std::lock_guard lock(m_);
  // Erasing a combination that is not held does nothing, so this succeeds too.
  held_.erase(canonical);
  return ok();
}

void HeadlessGlobalShortcuts::unregister_all() {
  platform_.record({{"call", "global_shortcut.unregister_all"}});
  std::lock_guard lock(m_);
  held_.clear();
}

bool HeadlessGlobalShortcuts::is_registered(const Accelerator& accelerator) const {
  std::lock_guard lock(m_);
  return held_.count(accelerator.canonical()) > 0;
}

bool HeadlessGlobalShortcuts::press(const std::string& text) {
  auto parsed = parse_accelerator(text);
  if (!parsed.ok()) return false;
  const std::string canonical = parsed.value().canonical();
  // The lookup waits until this job runs, so a handler unregistered before then is not called. The
  // true below says only that the text parsed.
  platform_.loop().run_on_main([this, canonical] {
    platform_.record({{"call", "global_shortcut.press"}, {"accelerator", canonical}});
    // Copied out so it runs with m_ released; it can then register or unregister shortcuts itself
    // without deadlock.
    PressHandler handler;
    {
      std::lock_guard lock(m_);
      auto it = held_.find(canonical);
      if (it != held_.end()) handler = it->second;
    }
    if (handler) handler();
  });
  return true;
}

}  // namespace quenlow::platform
