/*
 * Holds system-wide key combinations by grabbing keys on the X root window. Registering turns the
 * accelerator into a keycode and a modifier mask, grabs it once per lock-key state and stores it
 * in held_ under its canonical text. Key presses then reach on_x_event, a GDK filter on the root
 * window, which passes them to dispatch to find the grab and run its handler. The stored modifiers
 * leave out the lock keys, and dispatch strips them from the press before comparing.
 */
#include "platform/gtk/global_shortcut.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
// Xlib names a type "Status"; ours is the result type.
#undef Status

#include <array>
#include <cctype>

namespace quenlow::platform {

namespace {

// Caps Lock and Num Lock change nothing of a combination: each grab is made with every mix
// of the two, and presses are compared without them.
constexpr unsigned kLockMasks = LockMask | Mod2Mask;
// A grab matches the exact modifier state, so Ctrl+K held with only the first entry would stop
// working once Num Lock is on.
constexpr std::array<unsigned, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool x11_session() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

// A press that belongs to one of our grabs is removed from GDK's processing; other events continue
// unchanged.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* xevent = static_cast<XEvent*>(native);
  if (xevent->type != KeyPress) return GDK_FILTER_CONTINUE;
  auto* self = static_cast<GtkGlobalShortcuts*>(data);
  return self->dispatch(xevent->xkey.keycode, xevent->xkey.state) ? GDK_FILTER_REMOVE
                                                                  : GDK_FILTER_CONTINUE;
}

void ungrab(Display* x, Window root, const GtkGlobalShortcuts::Grab& g) {
  for (unsigned lock : kLockVariants)
    XUngrabKey(x, static_cast<int>(g.keycode), g.modifiers | lock, root);
}

}  // namespace

std::string x11_keysym_name(const std::string& key) {
  static const std::map<std::string, std::string> names = {
      {"Space", "space"},    {"Enter", "Return"},
      {"Tab", "Tab"},        {"Backspace", "BackSpace"},
      {"Delete", "Delete"},  {"Escape", "Escape"},
      {"Up", "Up"},          {"Down", "Down"},
      {"Left", "Left"},      {"Right", "Right"},
      {"Home", "Home"},      {"End", "End"},
      {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},
      {"Insert", "Insert"},  {"Plus", "plus"},
      {"[", "bracketleft"},  {"]", "bracketright"},
      {"`", "grave"},        {"-", "minus"},
      {"=", "equal"},        {";", "semicolon"},
      {"'", "apostrophe"},   {",", "comma"},
      {".", "period"},       {"/", "slash"},
      {"\\", "backslash"},
  };
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  // Function keys such as "F5" already bear their X names. Other text starting with F passes
  // through as well, and XStringToKeysym decides whether it exists.
  if (key.size() >= 2 && key[0] == 'F') return key;
  return {};
}

GtkGlobalShortcuts::GtkGlobalShortcuts() = default;

// The grabs end with the connection to the X server; by then the display may be gone.
GtkGlobalShortcuts::~GtkGlobalShortcuts() = default;

bool GtkGlobalShortcuts::dispatch(unsigned keycode, unsigned state) const {
  // Also drops mouse-button and other bits: Ctrl plus Num Lock compares as ControlMask alone.
  const unsigned mods = state & ~kLockMasks & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
  for (const auto& [_, g] : held_)
    if (g->keycode == keycode && g->modifiers == mods) {
      if (g->on_press) g->on_press();
      return true;
    }
  return false;
}

Status<std::string> GtkGlobalShortcuts::register_shortcut(const Accelerator& accelerator,
                                                          PressHandler on_press) {
  if (!x11_session())
    return Err(
        std::string("Global shortcuts need an X11 session. This desktop runs Wayland, which lets "
                    "no application "
                    "hold a system-wide shortcut: use the tray's Capture item, or set a shortcut "
                    "in your desktop's "
                    "keyboard settings that runs \"xdg-open quenlow://capture\"."));
  GdkDisplay* display = gdk_display_get_default();
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Window root = DefaultRootWindow(x);
  const std::string name = x11_keysym_name(accelerator.key);
  KeySym sym = name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
  // A symbol that no key of the present keyboard layout produces also gives keycode 0 and is
  // refused below.
  KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(x, sym);
  if (keycode == 0)
    return Err("The key " + accelerator.key + " can't be used in a global shortcut.");

  auto grab = std::make_unique<Grab>();
  grab->keycode = keycode;
  grab->modifiers = (accelerator.control ? ControlMask : 0) | (accelerator.shift ? ShiftMask : 0) |
                    (accelerator.alt ? Mod1Mask : 0) | (accelerator.super ? Mod4Mask : 0);
  grab->on_press = std::move(on_press);

  const std::string canonical = accelerator.canonical();
  // Registering a combination we already hold replaces its handler, so our own earlier grab is
  // released first.
  if (auto it = held_.find(canonical); it != held_.end()) {
    ungrab(x, root, *it->second);
    held_.erase(it);
  }
  // Another client's grab of the same keys answers BadAccess.
  gdk_x11_display_error_trap_push(display);
  for (unsigned lock : kLockVariants)
    XGrabKey(x, keycode, grab->modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
  // Grab requests are queued without an answer. XSync waits until the server has handled them, so
  // a refusal is known when the trap is popped.
  XSync(x, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    // Some of the four variants may have been granted before one was refused, so all are released;
    // errors from releasing them don't matter.
    gdk_x11_display_error_trap_push(display);
    ungrab(x, root, *grab);
    XSync(x, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    return Err("Couldn't register " + accelerator.display() +
               ": another application already uses it.");
  }
  // One filter serves all grabs, so it is added once, after the first successful registration.
  if (!filtering_) {
    gdk_window_add_filter(gdk_get_default_root_window(), on_x_event, this);
    filtering_ = true;
  }
  held_[canonical] = std::move(grab);
  return ok();
}

Status<std::string> GtkGlobalShortcuts::unregister(const Accelerator& accelerator) {
  auto it = held_.find(accelerator.canonical());
  // Unregistering a combination that isn't held counts as success.
  if (it == held_.end()) return ok();
  if (x11_session()) {
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    ungrab(x, DefaultRootWindow(x), *it->second);
    // Sends the buffered ungrab requests now, without waiting for the server to handle them.
    XFlush(x);
  }
  held_.erase(it);
  return ok();
}

void GtkGlobalShortcuts::unregister_all() {
  if (x11_session() && !held_.empty()) {
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    for (const auto& [_, g] : held_) ungrab(x, DefaultRootWindow(x), *g);
    XFlush(x);
  }
  held_.clear();
}

bool GtkGlobalShortcuts::is_registered(const Accelerator& accelerator) const {
  return held_.count(accelerator.canonical()) > 0;
}

}  // namespace quenlow::platform
