#pragma once
// The updater's platform service: "plugin:updater|check", "|download", "|install" and
// "|download_and_install". Progress goes to the calling window as "updater://progress"
// events ({rid, event: "Started" | "Progress" | "Finished", data}).
#include "host/host.h"
#include "update/updater.h"

namespace quenlow::update {

void register_commands(Host& host, Settings settings);

}  // namespace quenlow::update
