#pragma once
// The setup step: builds what the running application needs once its loop is ready.
#include <string>
#include <string_view>

#include "core/result.h"
#include "host/host.h"

namespace quenlow::shell {

// Values fixed at start-up that the setup step needs.
struct SetupRecord {
  std::string socket_path;
  bool no_active_workspace = true;
  bool not_production = true;
};

// How long the rest of the setup waits for the main window's start-up at most (a main window
// started hidden paints nothing).
inline constexpr int kSetupAfterMs = 3000;

// The setup step, once the main window exists and its page is loading: the main window shown
// when no workspace is active, deep links, notification clicks. The rest (capture panel,
// application menu, tray, control socket) is built by finish_setup.
Status<std::string> run_setup(Host& host, const SetupRecord& record);
// The rest of the setup step, once: called after the main window's start-up (see
// setup_after_mark), before the first capture, and kSetupAfterMs after run_setup at the
// latest. Main thread; a failure ends the program ("Failed to setup app: ...").
void finish_setup(Host& host);
// The main window's page marked a moment of its start-up. The rest of the setup follows its
// memo list drawn whole when a workspace is active (built sooner, it holds this thread while
// the list's reads are answered and handed over), else its first frame. Main thread.
void setup_after_mark(Host& host, std::string_view mark);
// The loop has ended: threads the setup started leave the host alone from now on.
void end_setup(Host& host);

}  // namespace quenlow::shell
