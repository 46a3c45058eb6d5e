#pragma once
// Launching local files through GIO: the default application of the file's type, the
// application of a chosen .desktop file, or the desktop's previewer. Children are reaped by
// the main loop, so nothing stays behind as a zombie. Needs no display.
#include <string>

#include <gio/gio.h>

#include "core/result.h"

namespace quenlow::platform::gtk {

// `context` may be null (no display, or not on the main thread).
Status<std::string> launch_default(const std::string& path, GAppLaunchContext* context);
Status<std::string> launch_with(const std::string& path, const std::string& desktop_file,
                                GAppLaunchContext* context);
// The previewer over D-Bus when the session has one, else the default application.
Status<std::string> launch_preview(const std::string& path, GAppLaunchContext* context);

}  // namespace quenlow::platform::gtk
