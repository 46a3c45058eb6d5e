#pragma once
#include "host/host.h"

namespace quenlow::app {
// updater_enabled and open_external_url.
void register_app_commands(Host& host);
}  // namespace quenlow::app
