#pragma once
// Kept apart from the rest of the backend: the X11 headers define macros (Status, None, ...)
// that clash with our own names.
#include <gtk/gtk.h>

namespace quenlow::platform::gtk {
// The X server's current time for a window's focus request; GDK_CURRENT_TIME elsewhere.
guint32 server_time(GtkWindow* window);
}  // namespace quenlow::platform::gtk
