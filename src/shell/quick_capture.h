#pragma once
// Opening the quick capture: the start event, the capture panel brought up on the main thread,
// and the context of what the user looks at, read on a short-lived thread of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "host/host.h"
#include "core/json.h"

namespace quenlow::shell {

// Reads the context of the application in front: blocking, and never failing (a problem is
// a record of kind "error").
using ContextGrab = std::function<Json()>;
// Installs the grab (the context-capture module; tests). Until one is installed the capture
// answers the failed-capture record.
void set_context_grab(ContextGrab grab);
// The capture panel takes the focus when it shows, so the window in front is recorded at the
// trigger, before the panel comes up, and handed to the grab (null: none was recorded).
using FrontRecorder = std::function<Json()>;
using FrontGrab = std::function<Json(const Json& front)>;
void set_context_grab(FrontGrab grab, FrontRecorder record_front);
// The context as the installed grab answers it.
Json grab_context(const Json& front = nullptr);

// Emits "capture://start", centres, shows and focuses the panel (on the main thread), then
// captures on a new thread and emits "capture://context". Any thread; returns at once. The
// capture is also kept, for a panel page that starts listening after its events were sent;
// before its page has said it is ready (capture_panel_ready) the panel is loaded and comes up
// when it is, or after kHeldPanelMs.
void trigger_capture(Host& host);

// Loads the capture panel's page if it is not loaded yet (it is made to load later, so that
// it does not compete with the main window's start). Any thread.
void load_capture_panel(Host& host);
// How long a capture waits for a panel page that does not say it is ready before the panel
// comes up all the same.
inline constexpr int kHeldPanelMs = 5000;

class HostLink;
// The same, for a caller that reaches the host through `link` (the capture thread uses it).
void trigger_capture(Host& host, std::shared_ptr<HostLink> link);

// Threads that outlive a call (capture threads, the control-socket listener) reach the host
// through this link, which goes dark when the application's loop has ended.
class HostLink {
 public:
  explicit HostLink(Host* host) : host_(host) {}
  // Runs fn with the host while it lives; answers whether it did.
  bool with(const std::function<void(Host&)>& fn);
  void release();

  // The latest capture: its number and its context once read (null before).
  struct Capture {
    std::uint64_t number = 0;
    Json context;
  };
  std::uint64_t start_capture();
  // Keeps the context of capture `number`; a later capture's start has replaced it otherwise.
  void keep_context(std::uint64_t number, const Json& context);
  Capture latest_capture();

  // The panel comes up once its page can draw it: a capture before that holds the showing
  // (answers true if it was held), and the page's readiness releases it (answers whether one
  // was held). take_held() releases it without the page.
  bool hold_panel();
  bool panel_page_ready();
  bool take_held();

 private:
  std::mutex m_;
  Host* host_;
  std::mutex capture_m_;
  Capture capture_;
  bool page_ready_ = false;
  bool held_ = false;
};
std::shared_ptr<HostLink> link_for(Host& host);
void release_link(Host& host);

// Ends the program when a thread it needs cannot be started.
[[noreturn]] void stop_program(const char* message);

// trigger_capture_command.
void register_capture_commands(Host& host);

}  // namespace quenlow::shell
