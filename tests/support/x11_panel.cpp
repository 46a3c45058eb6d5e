/*
 * Asks the X server about the top-level windows of a process and about the pixels of one window.
 * panel_of picks an undecorated window that carries the process id, and the id it answers is what
 * frame takes to judge and digest the picture. Both use the connection opened in the constructor,
 * so open() has to be checked first: neither tests for a null display.
 */
#include "support/x11_panel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace quenlow::test {

namespace {

// Answers -1 when the property is absent, is no CARDINAL or holds no value. Xlib hands out 32-bit
// items as longs, eight bytes apiece on 64-bit Linux, hence the cast.
long cardinal(Display* x, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &n, &after, &data) == Success &&
      data && n == 1)
    value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return value;
}

// GTK writes the Motif hints of a frameless window: decorations flagged and none asked for.
bool undecorated(Display* x, Window w) {
  Atom hints = XInternAtom(x, "_MOTIF_WM_HINTS", False), type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool none = false;
  if (XGetWindowProperty(x, w, hints, 0, 5, False, AnyPropertyType, &type, &format, &n, &after,
                         &data) == Success &&
      data && n >= 3) {
    auto* v = reinterpret_cast<unsigned long*>(data);
    // v[0] holds the flags and v[2] the decorations. The flag 2 says that v[2] counts, so a zero
    // there without the flag is not taken as frameless.
    none = (v[0] & 2) != 0 && v[2] == 0;
  }
  if (data) XFree(data);
  return none;
}

}  // namespace

X11Panels::X11Panels() : x_(XOpenDisplay(nullptr)) {}

X11Panels::~X11Panels() {
  if (x_) XCloseDisplay(x_);
}

std::optional<X11Panels::Panel> X11Panels::panel_of(pid_t pid) {
  Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Panel> found;
  for (unsigned i = 0; i < count && !found; ++i)
    if (cardinal(x_, children[i], "_NET_WM_PID") == static_cast<long>(pid) &&
        undecorated(x_, children[i])) {
      XWindowAttributes a{};
      // The window may have gone since XQueryTree listed it; the search then goes on.
      if (!XGetWindowAttributes(x_, children[i], &a)) continue;
      found = Panel{children[i], a.map_state == IsViewable, a.width, a.height};
    }
  if (children) XFree(children);
  return found;
}

std::optional<X11Panels::Frame> X11Panels::frame(unsigned long window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x_, window, &a) || a.map_state != IsViewable) return std::nullopt;
  // A window that is not wholly on the screen makes XGetImage fail: that is no frame.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XImage* image = XGetImage(x_, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  // Brings in the server's pending errors while the quiet handler is still installed.
  XSync(x_, False);
  XSetErrorHandler(previous);
  if (!image) return std::nullopt;
  const unsigned long flat = XGetPixel(image, 0, 0);
  long differing = 0;
  std::size_t digest = 1469598103934665603ull;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      differing += p != flat;
      digest = (digest ^ p) * 1099511628211ull;
    }
  XDestroyImage(image);
  // Text and borders of the page: far more than a stray pixel or two of the toolkit's.
  return Frame{differing > 800, digest};
}

}  // namespace quenlow::test
