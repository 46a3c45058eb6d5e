/*
 * Asks the X server for its current time, falling back to GDK_CURRENT_TIME for a window unrealized
 * or not on X11.
 */
#include "platform/gtk/x11_time.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace quenlow::platform::gtk {

guint32 server_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (gw && GDK_IS_X11_WINDOW(gw)) return gdk_x11_get_server_time(gw);
#else
  (void)window;
#endif
  return GDK_CURRENT_TIME;
}

}  // namespace quenlow::platform::gtk
