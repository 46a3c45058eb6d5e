#pragma once
// System-wide keyboard shortcuts: key combinations the application holds while it runs, which
// reach it whatever window (of any application) has the focus.
#include <functional>
#include <string>

#include "core/result.h"

namespace quenlow::platform {

// One key combination. "CommandOrControl" is the Control key on Linux.
struct Accelerator {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;  // a key name of the accelerator text ("K", "Space", "F5", "/")

  // The combination written the one way ("Control+Alt+Shift+Super+K"): two texts for the
  // same keys ("CommandOrControl+K", "Ctrl+K") give the same one.
  std::string canonical() const { return joined("Control", "Super"); }
  // As the user reads it ("Ctrl+Shift+K").
  std::string display() const { return joined("Ctrl", "Super"); }

 private:
  std::string joined(const char* control_name, const char* super_name) const {
    std::string out;
    auto add = [&out](const std::string& part) { out += out.empty() ? part : "+" + part; };
    if (control) add(control_name);
    if (alt) add("Alt");
    if (shift) add("Shift");
    if (super) add(super_name);
    add(key);
    return out;
  }
};

// Reads an accelerator text ("CommandOrControl+Shift+K"); the error says which part is unknown.
Result<Accelerator, std::string> parse_accelerator(const std::string& text);

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Called on the main thread each time the combination is pressed.
  using PressHandler = std::function<void()>;
  // Holds the combination; fails with a sentence for the user when the system does not give
  // it (another application holds it, or the session has no way to grab keys). Main thread.
  virtual Status<std::string> register_shortcut(const Accelerator& accelerator,
                                                PressHandler on_press) = 0;
  // Releases the combination; releasing one that is not held succeeds. Main thread.
  virtual Status<std::string> unregister(const Accelerator& accelerator) = 0;
  virtual void unregister_all() = 0;
  virtual bool is_registered(const Accelerator& accelerator) const = 0;
};

}  // namespace quenlow::platform
