#pragma once
// File dialogs ("plugin:dialog|open", "plugin:dialog|save") through the platform's own
// chooser; a cancelled dialog answers null.
#include "host/host.h"

namespace quenlow::services {

void register_dialog(Host& host);

}  // namespace quenlow::services
