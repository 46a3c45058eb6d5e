#pragma once
// "plugin:global-shortcut|{register, unregister, unregister_all, is_registered}": the page that
// registers a combination hears "global-shortcut://event" with {shortcut, state: "Pressed"}
// each time it is pressed anywhere in the system.
#include "host/host.h"

namespace quenlow::services {

inline constexpr const char* kGlobalShortcutEvent = "global-shortcut://event";

void register_global_shortcut(Host& host);

}  // namespace quenlow::services
