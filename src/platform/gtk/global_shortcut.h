#pragma once
// Global shortcuts on the desktop backend: X key grabs through keybinder. Wayland sessions
// give applications no way to grab keys, so there every registration fails with a sentence
// that says so.
#include <map>
#include <memory>
#include <string>

#include "platform/api/global_shortcut.h"

namespace quenlow::platform {

// The combination as the key grabber names it ("<Ctrl><Shift>k"), or empty for a key the
// X keyboard has no symbol for.
std::string keybinder_keystring(const Accelerator& accelerator);

class GtkGlobalShortcuts : public GlobalShortcuts {
 public:
  GtkGlobalShortcuts();
  ~GtkGlobalShortcuts() override;

  Status<std::string> register_shortcut(const Accelerator& accelerator, PressHandler on_press) override;
  Status<std::string> unregister(const Accelerator& accelerator) override;
  void unregister_all() override;
  bool is_registered(const Accelerator& accelerator) const override;

  struct Binding {
    std::string keystring;
    PressHandler on_press;
  };

 private:
  bool initialised_ = false;
  std::map<std::string, std::unique_ptr<Binding>> held_;  // by canonical text
};

}  // namespace quenlow::platform
