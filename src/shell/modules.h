#pragma once
// Where the host's modules join start-up: their preparation before any window exists, and
// their commands and services.
#include <string>

#include "host/host.h"
#include "shell/config.h"

namespace quenlow::shell {

struct StartupModules {
  bool active_workspace = false;
  std::string web_data_dir;  // persistent web-view data (local storage)
};

// Configuration adoption and the migration of the active workspace, in start-up order.
StartupModules prepare_modules(const std::string& identifier, bool memory_keychain);
// Platform services in registration order, the image scheme, then every module's commands.
void register_modules(Host& host, const Config& config, const StartupModules& modules);

}  // namespace quenlow::shell
