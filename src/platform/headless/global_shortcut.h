#pragma once
// The global-shortcut double: it holds combinations in a table, writes every call to the
// platform's log, and refuses the one combination a desktop keeps for itself, so a failing
// registration can be tested.
#include <map>
#include <mutex>

#include "platform/api/global_shortcut.h"

namespace quenlow::platform {

class HeadlessPlatform;

class HeadlessGlobalShortcuts : public GlobalShortcuts {
 public:
  // Ctrl+Alt+Delete: the session keeps it, so grabbing it fails as it would on a desktop.
  static constexpr const char* kRefused = "Control+Alt+Delete";

  explicit HeadlessGlobalShortcuts(HeadlessPlatform& platform) : platform_(platform) {}

  Status<std::string> register_shortcut(const Accelerator& accelerator,
                                        PressHandler on_press) override;
  Status<std::string> unregister(const Accelerator& accelerator) override;
  void unregister_all() override;
  bool is_registered(const Accelerator& accelerator) const override;

  // The user presses a combination (its accelerator text); a held one runs its handler on
  // the main thread. False when the text is not an accelerator.
  bool press(const std::string& text);

 private:
  HeadlessPlatform& platform_;
  mutable std::mutex m_;
  std::map<std::string, PressHandler> held_;  // by canonical text
};

}  // namespace quenlow::platform
