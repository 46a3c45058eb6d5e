#pragma once
// The two windows: the main window and the floating capture panel, and the setup step that
// builds what the running application needs once its loop is ready.
#include <string>

#include "core/host.h"
#include "core/result.h"

namespace quenlow::app {

struct SetupRecord;

platform::WindowSpec capture_panel_spec();
// Shows and focuses window "main" (on the main thread).
void show_main_window(Host& host);
// The setup step, in order: capture panel, application menu, main window when no workspace
// is active, tray, control socket, deep links, notification clicks.
Status<std::string> run_setup(Host& host, const SetupRecord& record);
// The loop has ended: threads the setup started leave the host alone from now on.
void end_setup(Host& host);

}  // namespace quenlow::app
