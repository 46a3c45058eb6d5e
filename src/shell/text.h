#pragma once
// Text as the shell's outside inputs need it: bytes read as UTF-8 with invalid sequences
// replaced, and white space (every Unicode White_Space character) trimmed at both ends.
#include <string>
#include <string_view>

namespace quenlow::app {

// Invalid or cut-off sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// `text` must be valid UTF-8 (as lossy_utf8 answers it).
std::string_view trim_white_space(std::string_view text);

}  // namespace quenlow::app
