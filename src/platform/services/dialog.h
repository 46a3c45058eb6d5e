#pragma once
// File dialogs ("plugin:dialog|open", "plugin:dialog|save") through the platform's own
// chooser; a cancelled dialog answers null.
#include <string>

#include "host/host.h"

namespace quenlow::services {

void register_dialog(Host& host);

// Whether a folder dialog of this process answered this path (a trailing "/" ignored). Commands
// that write where the user pointed accept only such folders.
bool was_chosen_folder(const std::string& path);

}  // namespace quenlow::services
