#pragma once
// Paths inside host messages are written quoted: double quotes, with quotes, backslashes and
// control characters escaped, so a message never lies about where a path ends.
#include <string>
#include <string_view>

namespace quenlow {
std::string quoted(std::string_view text);
}
