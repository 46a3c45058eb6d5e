#pragma once
// Owning handles for the GLib, GObject and GTK objects of the gtk backend: every reference
// we take is released by a destructor, never by hand.
#include <glib-object.h>
#include <gtk/gtk.h>

#include <memory>

#include "core/gerror.h"

namespace quenlow::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
// Holds one reference of a GObject.
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns ("transfer full").
template <class T>
GPtr<T> adopt(T* p) {
  return GPtr<T>(p);
}
struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* b) const {
    if (b) g_bytes_unref(b);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GVariantDeleter {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// A top-level widget we own: destroyed (which closes it) and released together.
struct WidgetDestroy {
  void operator()(GtkWidget* w) const {
    if (!w) return;
    gtk_widget_destroy(w);
    g_object_unref(w);
  }
};
using OwnedWidget = std::unique_ptr<GtkWidget, WidgetDestroy>;
inline OwnedWidget own_toplevel(GtkWidget* w) {
  g_object_ref_sink(w);
  return OwnedWidget(w);
}

using ::quenlow::GErrorOut;

}  // namespace quenlow::platform::gtk
