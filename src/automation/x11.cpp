/*
 * Answers each question about the desktop over its own short X connection, which closes when the
 * public function returns. The two window lookups end in describe_on, which collects the process,
 * class and title and gives nothing if the window vanished meanwhile; process_of also serves the
 * selection owner. Xlib reports errors through one handler for the whole process, so these lookups
 * swap in ignore_errors, let it record a lost window in window_gone, and put the old handler back.
 * Reading the selection is a timed exchange with the program that owns it.
 */
#include "automation/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace quenlow::automation::x11 {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Null when DISPLAY is unset or empty, and also when the server cannot be reached.
DisplayPtr open_display() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  return DisplayPtr(XOpenDisplay(name));
}

// A window property as bytes (format 8) or longs (format 32); empty when absent.
struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

// The length limit counts units of four bytes, so at most 4 MiB are read. Format 32 items arrive
// as C longs, eight bytes each on 64-bit Linux, hence the casts to unsigned long in the callers.
// They check data, format and count first, since a property of another type comes back with zero
// items.
Property get_property(Display* d, ::Window w, Atom prop, Atom type) {
  Property p;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 1 << 20, False, type, &p.type, &p.format, &p.items, &after,
                         &data) == Success)
    p.data.reset(data);
  return p;
}

bool window_gone = false;
// Xlib's default handler ends the process on an error such as BadWindow, and a window may close
// between any two requests.
int ignore_errors(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow) window_gone = true;
  return 0;
}

// A text property (WM_NAME and the like) as UTF-8: legacy windows write COMPOUND_TEXT or
// Latin-1 STRING, which would otherwise show as escape sequences or lose their accents.
std::string text_property(Display* d, ::Window w, Atom prop) {
  XTextProperty tp{};
  if (!XGetTextProperty(d, w, &tp, prop) || !tp.value) return {};
  std::unique_ptr<unsigned char, int (*)(void*)> hold(tp.value, XFree);
  if (tp.format != 8) return {};
  char** list = nullptr;
  int n = 0;
  std::string out;
  // A positive result counts characters that could not be converted and still brings a usable
  // list; only negative values are failures, and then the raw bytes are taken.
  if (Xutf8TextPropertyToTextList(d, &tp, &list, &n) >= Success && list) {
    for (int i = 0; i < n; ++i) out += list[i];
    XFreeStringList(list);
  } else {
    out.assign(reinterpret_cast<char*>(tp.value), tp.nitems);
  }
  return out;
}

long net_wm_pid(Display* d, ::Window w) {
  auto pid = get_property(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL);
  if (pid.data && pid.format == 32 && pid.items >= 1)
    return static_cast<long>(*reinterpret_cast<unsigned long*>(pid.data.get()));
  return 0;
}

// The process of the client that made a window, as the X server knows it from the
// connection (the resource extension); else what the window or its client leader says of
// itself. Selection owners are often unmapped helper windows that set no _NET_WM_PID.
long process_of(Display* d, ::Window w) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Asking for client ids needs version 1.2 of the extension: 1.2 and 2.0 pass, 1.1 goes on to the
  // window properties.
  if (XResQueryExtension(d, &event_base, &error_base) && XResQueryVersion(d, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 2))) {
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    long pid = 0;
    if (XResQueryClientIds(d, 1, &spec, &count, &ids) == Success) {
      for (long i = 0; i < count; ++i)
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID && XResGetClientPid(&ids[i]) > 0)
          pid = XResGetClientPid(&ids[i]);
      XResClientIdsDestroy(count, ids);
    }
    if (pid > 0) return pid;
  }
  if (long pid = net_wm_pid(d, w)) return pid;
  auto leader = get_property(d, w, XInternAtom(d, "WM_CLIENT_LEADER", False), XA_WINDOW);
  if (leader.data && leader.format == 32 && leader.items >= 1) {
    ::Window l = *reinterpret_cast<::Window*>(leader.data.get());
    // A window that is its own leader was already asked one step earlier.
    if (l != None && l != w) return net_wm_pid(d, l);
  }
  return 0;
}

std::optional<Window> describe_on(Display* d, ::Window w) {
  window_gone = false;
  auto old = XSetErrorHandler(ignore_errors);
  Window out;
  out.id = w;
  out.pid = process_of(d, w);
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    if (hint.res_name) out.instance = hint.res_name;
    if (hint.res_class) out.class_name = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  auto name = get_property(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                           XInternAtom(d, "UTF8_STRING", False));
  if (name.data && name.format == 8) {
    out.title.assign(reinterpret_cast<char*>(name.data.get()), name.items);
  } else {
    out.title = text_property(d, w, XA_WM_NAME);
  }
  // Waits until the server has handled everything sent, so late errors still reach ignore_errors
  // and window_gone is final before it is read.
  XSync(d, False);
  XSetErrorHandler(old);
  if (window_gone) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Window> active_window() {
  auto d = open_display();
  if (!d) return std::nullopt;
  auto active = get_property(d.get(), DefaultRootWindow(d.get()),
                             XInternAtom(d.get(), "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
  if (!active.data || active.format != 32 || active.items < 1) return std::nullopt;
  ::Window w = *reinterpret_cast<::Window*>(active.data.get());
  if (w == None) return std::nullopt;
  return describe_on(d.get(), w);
}

std::optional<Window> describe(unsigned long id) {
  auto d = open_display();
  if (!d || id == 0) return std::nullopt;
  return describe_on(d.get(), id);
}

std::optional<SelectionOwner> primary_selection_owner() {
  auto d = open_display();
  if (!d) return std::nullopt;
  ::Window owner = XGetSelectionOwner(d.get(), XA_PRIMARY);
  if (owner == None) return std::nullopt;
  window_gone = false;
  auto old = XSetErrorHandler(ignore_errors);
  // Here window_gone is not consulted: an owner that vanishes during the lookup is still returned,
  // with whatever pid was found.
  SelectionOwner out{owner, process_of(d.get(), owner)};
  XSync(d.get(), False);
  XSetErrorHandler(old);
  return out;
}

std::optional<std::string> primary_selection(unsigned long owner, int timeout_ms) {
  // The owner is asked to write its text into a property on a tiny window of ours, which is never
  // shown, and to announce it with SelectionNotify. That window disappears with the connection.
  auto d = open_display();
  if (!d) return std::nullopt;
  Display* dp = d.get();
  // Asked for only while the program it was judged by still holds it.
  if (owner == None || XGetSelectionOwner(dp, XA_PRIMARY) != owner) return std::nullopt;
  ::Window w = XCreateSimpleWindow(dp, DefaultRootWindow(dp), 0, 0, 1, 1, 0, 0, 0);
  Atom utf8 = XInternAtom(dp, "UTF8_STRING", False);
  Atom target = XInternAtom(dp, "QUENLOW_SELECTION", False);
  XConvertSelection(dp, XA_PRIMARY, utf8, target, w, CurrentTime);
  XFlush(dp);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Xlib may already hold events it has read from the socket, and poll would not wake for those,
    // so the queue is emptied before waiting.
    while (XPending(dp)) {
      XEvent ev;
      XNextEvent(dp, &ev);
      if (ev.type != SelectionNotify) continue;
      if (ev.xselection.property == None) return std::nullopt;
      auto p = get_property(dp, w, target, AnyPropertyType);
      // INCR announces a transfer in pieces, which is not followed here, so a very large selection
      // yields nothing.
      if (!p.data || p.format != 8 || p.type == XInternAtom(dp, "INCR", False)) return std::nullopt;
      return std::string(reinterpret_cast<char*>(p.data.get()), p.items);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The deadline is fixed once, so other events cannot prolong the wait: of 1000 ms, an event
    // after 300 leaves 700.
    if (left <= 0) return std::nullopt;
    pollfd pfd{ConnectionNumber(dp), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left));
  }
}

}  // namespace quenlow::automation::x11
