#include "platform/gtk/global_shortcut.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <keybinder.h>
// Xlib names a type "Status"; ours is the result type.
#undef Status

#include <cctype>

namespace quenlow::platform {

namespace {

std::string x_key_name(const std::string& key) {
  static const std::map<std::string, std::string> names = {
      {"Space", "space"},     {"Enter", "Return"},      {"Tab", "Tab"},          {"Backspace", "BackSpace"},
      {"Delete", "Delete"},   {"Escape", "Escape"},     {"Up", "Up"},            {"Down", "Down"},
      {"Left", "Left"},       {"Right", "Right"},       {"Home", "Home"},        {"End", "End"},
      {"PageUp", "Page_Up"},  {"PageDown", "Page_Down"}, {"Insert", "Insert"},   {"Plus", "plus"},
      {"[", "bracketleft"},   {"]", "bracketright"},    {"`", "grave"},          {"-", "minus"},
      {"=", "equal"},         {";", "semicolon"},       {"'", "apostrophe"},     {",", "comma"},
      {".", "period"},        {"/", "slash"},           {"\\", "backslash"},
  };
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  if (key.size() >= 2 && key[0] == 'F') return key;
  return {};
}

void on_key(const char*, void* user_data) {
  auto* binding = static_cast<GtkGlobalShortcuts::Binding*>(user_data);
  if (binding->on_press) binding->on_press();
}

bool x11_session() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

std::string keybinder_keystring(const Accelerator& a) {
  std::string key = x_key_name(a.key);
  if (key.empty()) return {};
  std::string out;
  if (a.control) out += "<Ctrl>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.super) out += "<Super>";
  return out + key;
}

GtkGlobalShortcuts::GtkGlobalShortcuts() = default;

// The grabs end with the connection to the X server; by then the display may be gone.
GtkGlobalShortcuts::~GtkGlobalShortcuts() = default;

Status<std::string> GtkGlobalShortcuts::register_shortcut(const Accelerator& accelerator, PressHandler on_press) {
  if (!x11_session())
    return Err(std::string(
        "Global shortcuts need an X11 session. This desktop runs Wayland, which lets no application "
        "hold a system-wide shortcut: use the tray's Capture item, or set a shortcut in your desktop's "
        "keyboard settings that runs \"xdg-open quenlow://capture\"."));
  std::string keystring = keybinder_keystring(accelerator);
  if (keystring.empty()) return Err("The key " + accelerator.key + " can't be used in a global shortcut.");
  if (!initialised_) {
    keybinder_init();
    initialised_ = true;
  }
  const std::string canonical = accelerator.canonical();
  if (auto it = held_.find(canonical); it != held_.end()) {
    keybinder_unbind_all(it->second->keystring.c_str());
    held_.erase(it);
  }
  auto binding = std::make_unique<Binding>(Binding{keystring, std::move(on_press)});
  if (!keybinder_bind_full(keystring.c_str(), on_key, binding.get(), nullptr))
    return Err("Couldn't register " + accelerator.display() + ": another application already uses it.");
  held_[canonical] = std::move(binding);
  return ok();
}

Status<std::string> GtkGlobalShortcuts::unregister(const Accelerator& accelerator) {
  auto it = held_.find(accelerator.canonical());
  if (it == held_.end()) return ok();
  keybinder_unbind_all(it->second->keystring.c_str());
  held_.erase(it);
  return ok();
}

void GtkGlobalShortcuts::unregister_all() {
  for (const auto& [_, binding] : held_) keybinder_unbind_all(binding->keystring.c_str());
  held_.clear();
}

bool GtkGlobalShortcuts::is_registered(const Accelerator& accelerator) const {
  return held_.count(accelerator.canonical()) > 0;
}

}  // namespace quenlow::platform
