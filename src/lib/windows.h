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
// The setup step: capture panel, main window when no workspace is active, and the rest of
// the shell (menus, tray, control socket, deep links, notifications) as they are registered.
Status<std::string> run_setup(Host& host, const SetupRecord& record);

}  // namespace quenlow::app
