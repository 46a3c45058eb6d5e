#pragma once
// What the X server holds of a top-level window's desktop state (_NET_WM_STATE and
// _NET_WM_DESKTOP), as a window manager reads it.
#include <gtk/gtk.h>

#include <optional>

namespace quenlow::platform::gtk {

struct WmState {
  bool above = false;
  bool sticky = false;
  bool skip_taskbar = false;
};

// Nothing when the window is not realized or the display is not X11.
std::optional<WmState> wm_state(GtkWindow* window);

}  // namespace quenlow::platform::gtk
