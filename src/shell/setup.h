#pragma once
// The setup step: builds what the running application needs once its loop is ready.
#include <string>

#include "core/result.h"
#include "host/host.h"

namespace quenlow::shell {

// Values fixed at start-up that the setup step needs.
struct SetupRecord {
  std::string socket_path;
  bool no_active_workspace = true;
  bool not_production = true;
};

// How long the rest of the setup waits for the main window's first frame at most.
inline constexpr int kSetupAfterMs = 1000;

// The setup step, once the main window exists and its page is loading: the main window shown
// when no workspace is active, deep links, notification clicks. The rest (capture panel,
// application menu, tray, control socket) is built by finish_setup.
Status<std::string> run_setup(Host& host, const SetupRecord& record);
// The rest of the setup step, once: called when the main window's page has painted its first
// frame, before the first capture, and kSetupAfterMs after run_setup at the latest. Main
// thread; a failure ends the program ("Failed to setup app: ...").
void finish_setup(Host& host);
// The loop has ended: threads the setup started leave the host alone from now on.
void end_setup(Host& host);

}  // namespace quenlow::shell
