#pragma once
// The application's capture panel as the X server has it: found by the process that owns it
// and by being frameless (the main window keeps its decorations).
#include <sys/types.h>

#include <cstddef>
#include <optional>

// An opaque Xlib display: this header keeps Xlib's macros ("None", "Status", "Bool") away
// from the code that includes it.
struct _XDisplay;

namespace quenlow::test {

class X11Panels {
 public:
  X11Panels();
  ~X11Panels();
  X11Panels(const X11Panels&) = delete;
  X11Panels& operator=(const X11Panels&) = delete;
  bool open() const { return x_ != nullptr; }

  struct Panel {
    unsigned long id = 0;
    bool mapped = false;
    int width = 0;
    int height = 0;
  };
  // The frameless top-level window of process `pid`.
  std::optional<Panel> panel_of(pid_t pid);
  // What the window shows now: whether it holds anything but one flat colour (the page has
  // painted into it; before the page's first frame the toolkit fills it with its background)
  // and a digest of its pixels. Nothing when the window is not on the screen.
  struct Frame {
    bool painted = false;
    std::size_t digest = 0;
  };
  std::optional<Frame> frame(unsigned long window);

 private:
  _XDisplay* x_;
};

}  // namespace quenlow::test
