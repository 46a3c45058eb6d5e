#pragma once
// Global shortcuts on the desktop backend: passive key grabs on the X server's root window.
// Wayland sessions give applications no way to grab keys, so there every registration fails
// with a sentence that says so.
#include <map>
#include <memory>
#include <string>

#include "platform/api/global_shortcut.h"

namespace quenlow::platform {

// The X keysym name of an accelerator's key ("k", "space", "bracketleft"), or empty for a key
// the X keyboard has no symbol for.
std::string x11_keysym_name(const std::string& key);

class GtkGlobalShortcuts : public GlobalShortcuts {
 public:
  GtkGlobalShortcuts();
  ~GtkGlobalShortcuts() override;

  Status<std::string> register_shortcut(const Accelerator& accelerator,
                                        PressHandler on_press) override;
  Status<std::string> unregister(const Accelerator& accelerator) override;
  void unregister_all() override;
  bool is_registered(const Accelerator& accelerator) const override;

  struct Grab {
    unsigned keycode = 0;
    unsigned modifiers = 0;
    PressHandler on_press;
  };
  // Runs the handler of the grab a key press belongs to; false when none does.
  bool dispatch(unsigned keycode, unsigned state) const;

 private:
  bool filtering_ = false;
  std::map<std::string, std::unique_ptr<Grab>> held_;  // by canonical text
};

}  // namespace quenlow::platform
