#pragma once
// The nine workspace commands. Their errors are plain message texts.
#include <functional>

#include "host/host.h"

namespace quenlow::workspace {

// Called by switch_workspace once the new folder is active, to clear the vault key held in
// memory. Start-up sets it when the vault module is linked; unset means nothing to lock.
extern std::function<void()> on_switch_lock_vault;

void register_commands(Host& host);

}  // namespace quenlow::workspace
