#pragma once
// The nine workspace commands. Their errors are plain message texts.
#include <functional>

#include "host/host.h"

namespace quenlow::workspace {

// `on_switch` runs once switch_workspace has made the new folder active: start-up locks the
// vault there, as its key belongs to the old workspace. Empty: nothing more to do.
void register_commands(Host& host, std::function<void()> on_switch = nullptr);

}  // namespace quenlow::workspace
