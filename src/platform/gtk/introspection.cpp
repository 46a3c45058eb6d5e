/*
 * Answers questions about a window by reading the live GTK, GDK and WebKit objects into JSON at
 * the time of the call, with nothing cached here. The lookup goes by label through the shared
 * platform state, and an unknown label gives no value instead of an empty object.
 */
#include "platform/gtk/state.h"

#include "platform/gtk/x11_state.h"

namespace quenlow::platform::gtk {

namespace {

class GtkIntrospection final : public Introspection {
 public:
  explicit GtkIntrospection(GtkPlatform::Impl& d) : d_(d) {}
  std::optional<Json> window_properties(const std::string& label) const override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

std::optional<Json> GtkIntrospection::window_properties(const std::string& label) const {
  auto w = d_.find(label);
  if (!w) return std::nullopt;
  GtkWindow* win = w->gtk_window();
  int width = 0, height = 0;
  gtk_window_get_size(win, &width, &height);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
  // Null when the screen offers no visual with alpha; "transparent" is then false whatever visual
  // the window uses.
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  // "accelerated" reports the policy, not actual rendering: any setting other than NEVER counts as
  // true.
  Json out = {
      {"visible", w->visible.load()},
      {"width", width},
      {"height", height},
      {"decorated", static_cast<bool>(gtk_window_get_decorated(win))},
      {"transparent", rgba && gtk_widget_get_visual(GTK_WIDGET(win)) == rgba},
      {"accelerated", webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(
                          w->view)) != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER}};
  // As the window manager sees it, once the window exists on the server.
  if (auto state = gtk::wm_state(win)) {
    out["keepAbove"] = state->above;
    out["sticky"] = state->sticky;
    out["skipTaskbar"] = state->skip_taskbar;
  } else {
    // Null keeps "not known yet" apart from a false reported by the window manager.
    out["keepAbove"] = out["sticky"] = out["skipTaskbar"] = nullptr;
  }
  return out;
}

std::unique_ptr<Introspection> make_introspection(GtkPlatform::Impl& d) {
  return std::make_unique<GtkIntrospection>(d);
}

}  // namespace quenlow::platform::gtk
