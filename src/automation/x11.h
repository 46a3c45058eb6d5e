#pragma once
// What the X display tells about windows, read with a connection of our own: the active
// window (EWMH _NET_ACTIVE_WINDOW), a window's process, class and title, and the primary
// selection.
#include <optional>
#include <string>

namespace quenlow::automation::x11 {

struct Window {
  unsigned long id = 0;
  long pid = 0;              // _NET_WM_PID, 0 when the window sets none
  std::string instance;      // WM_CLASS, first part
  std::string class_name;    // WM_CLASS, second part
  std::string title;         // _NET_WM_NAME, else WM_NAME
};

// Nothing without an X display or an active window.
std::optional<Window> active_window();
// Nothing when the display or the window is gone.
std::optional<Window> describe(unsigned long id);
// The primary selection as UTF-8 text; nothing when no one owns it or it is not text.
std::optional<std::string> primary_selection(int timeout_ms = 1000);

}  // namespace quenlow::automation::x11
