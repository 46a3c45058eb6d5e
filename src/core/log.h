#pragma once
// Diagnostics: one line on standard error, with the bracketed area prefix given by the caller
// ("[config] ...", "[ipc] ..."). Never pass secrets, command arguments or captured content.
#include <string_view>

namespace quenlow::log {
void line(std::string_view text);
}
