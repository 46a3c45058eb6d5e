#pragma once
// The two windows: the main window and the floating capture panel.
#include <string>

#include "host/host.h"
#include "core/result.h"

namespace quenlow::shell {

platform::WindowSpec capture_panel_spec();
// Shows and focuses window "main" (on the main thread).
void show_main_window(Host& host);

}  // namespace quenlow::shell
