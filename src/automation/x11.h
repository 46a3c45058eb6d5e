#pragma once
// What the X display tells about windows, read with a connection of our own: the active
// window (EWMH _NET_ACTIVE_WINDOW), a window's process, class and title, and the primary
// selection with the process that owns it.
#include <optional>
#include <string>

namespace quenlow::automation::x11 {

struct Window {
  unsigned long id = 0;
  long pid = 0;            // the window's process (see process_of), 0 when unknown
  std::string instance;    // WM_CLASS, first part
  std::string class_name;  // WM_CLASS, second part
  std::string title;       // _NET_WM_NAME, else WM_NAME converted to UTF-8
};

// Nothing without an X display or an active window.
std::optional<Window> active_window();
// Nothing when the display or the window is gone.
std::optional<Window> describe(unsigned long id);

// The owner of the primary selection: its window and that window's process (0 when unknown).
struct SelectionOwner {
  unsigned long window = 0;
  long pid = 0;
};
// Nothing when no one owns the selection.
std::optional<SelectionOwner> primary_selection_owner();
// The primary selection as UTF-8 text, asked for only while `owner` still owns it; nothing
// when it changed hands, is not text or the owner does not answer in time.
std::optional<std::string> primary_selection(unsigned long owner, int timeout_ms = 1000);

}  // namespace quenlow::automation::x11
