#pragma once
// Windows by label, each showing one page of the interface in a web view.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace quenlow::platform {

struct WindowSpec {
  std::string label;
  std::string page = "index.html";
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool all_workspaces = false;
  bool skip_taskbar = false;
  bool shadow = true;
  // Whether the page composites with OpenGL (WebGL draws fast only with it). Without, it paints
  // on the processor and keeps no GL context and buffers; accelerate() turns it on later.
  bool accelerated = true;
  std::string theme;  // "dark", or empty for the system's
  // The page loads when load_page() asks for it or the window is first shown, not at once:
  // a window hidden at start need not compete with the one the user waits for.
  bool load_later = false;
};

// Each call happens on the main thread.
class Windows {
 public:
  virtual ~Windows() = default;

  virtual Status<std::string> create(const WindowSpec& spec) = 0;
  virtual bool exists(const std::string& label) const = 0;
  virtual std::vector<std::string> labels() const = 0;
  virtual Status<std::string> show(const std::string& label) = 0;
  virtual Status<std::string> hide(const std::string& label) = 0;
  virtual Status<std::string> focus(const std::string& label) = 0;
  virtual Status<std::string> center(const std::string& label) = 0;
  virtual Status<std::string> set_size(const std::string& label, int w, int h) = 0;
  virtual Status<std::string> reload(const std::string& label) = 0;
  // Loads the page of a window made with load_later; does nothing once it is loaded.
  virtual Status<std::string> load_page(const std::string& label) = 0;
  // Turns OpenGL compositing on for a window made without it, while its page runs (no reload).
  // One way only: painting on the processor again would not give back what the GL context
  // took. Does nothing for a window already accelerated.
  virtual Status<std::string> accelerate(const std::string& label) = 0;
  virtual std::optional<bool> is_visible(const std::string& label) const = 0;
  virtual std::optional<bool> is_focused(const std::string& label) const = 0;
  // Whether the window shows what lies behind it: a frameless transparent window on a screen
  // whose compositor blends it. Without a compositor such a window is opaque, and its page
  // should draw itself to fill it. None for an unknown label.
  virtual std::optional<bool> is_see_through(const std::string& label) const = 0;
  // Called when the user asks to close a window; answer true to let it close.
  virtual void on_close_requested(std::function<bool(const std::string& label)> handler) = 0;
  // Delivers one event to the page of a window: {"event": name, "payload": value}.
  virtual void deliver_event(const std::string& label, const Json& message) = 0;
  // Where persistent web data (local storage) lives; set before windows are created.
  virtual void set_data_dir(const std::string& dir) = 0;
};

}  // namespace quenlow::platform
