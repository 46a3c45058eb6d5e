#pragma once
// The setup step: builds what the running application needs once its loop is ready.
#include <string>

#include "core/result.h"
#include "host/host.h"

namespace quenlow::app {

// Values fixed at start-up that the setup step needs.
struct SetupRecord {
  std::string socket_path;
  bool no_active_workspace = true;
  bool not_production = true;
};

// The setup step, in order: capture panel, application menu, main window when no workspace
// is active, tray, control socket, deep links, notification clicks.
Status<std::string> run_setup(Host& host, const SetupRecord& record);
// The loop has ended: threads the setup started leave the host alone from now on.
void end_setup(Host& host);

}  // namespace quenlow::app
