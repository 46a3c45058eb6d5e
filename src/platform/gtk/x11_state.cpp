/*
 * Reads a window's above, sticky and skip-taskbar flags from two properties on the X server, so
 * the result is what the server holds, not what GTK was asked for.
 */
#include "platform/gtk/x11_state.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <cstring>

namespace quenlow::platform::gtk {

std::optional<WmState> wm_state(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return std::nullopt;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  ::Window xid = GDK_WINDOW_XID(gw);
  WmState state;

  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Atom net_state = XInternAtom(display, "_NET_WM_STATE", False);
  // The length counts 32-bit units, so at most 64 atoms are read and flags further down a longer
  // list go unseen.
  if (XGetWindowProperty(display, xid, net_state, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_ATOM && format == 32) {
      // Xlib returns format 32 items as C longs, even where a long has 64 bits, so the step is an
      // Atom, not four bytes.
      auto* atoms = reinterpret_cast<Atom*>(data);
      Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
      Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
      Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
      for (unsigned long i = 0; i < count; ++i) {
        state.above |= atoms[i] == above;
        state.sticky |= atoms[i] == sticky;
        state.skip_taskbar |= atoms[i] == skip;
      }
    }
    XFree(data);
  }
  // On every desktop: _NET_WM_DESKTOP 0xFFFFFFFF.
  data = nullptr;
  Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
  if (XGetWindowProperty(display, xid, desktop, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    // The mask drops sign-extended upper bits: 0xFFFFFFFFFFFFFFFF still matches, while desktop 2
    // does not and leaves sticky as the first property set it.
    if (type == XA_CARDINAL && format == 32 && count == 1)
      state.sticky |= (*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul) == 0xFFFFFFFFul;
    XFree(data);
  }
  return state;
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace quenlow::platform::gtk
