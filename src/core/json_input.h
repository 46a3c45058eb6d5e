#pragma once
// JSON that comes from outside the process (a page's call, an HTTP body, a keychain item):
// every fault is an answer, never an exception or a crash. Nesting is capped because the
// JSON library recurses once per level when it copies and writes a value, and a deep enough
// text would overflow the stack.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace quenlow::json_input {

inline constexpr int kMaxDepth = 128;

struct Fault {
  // The reader's description ("syntax error while parsing ...", "number overflow parsing
  // ...", "recursion limit exceeded at line L, column C"), without the library's tag.
  std::string message;
  // How many bytes had been read when reading stopped.
  std::size_t byte = 0;
};

// Whether a key may stand twice in the outermost object (the library keeps the last one).
enum class TopKeys { any, unique };

// One JSON text. Syntax errors (a NUL byte anywhere included), numbers out of range and
// nesting deeper than kMaxDepth are all faults; with TopKeys::unique, so is a key given twice
// in the outermost object.
Result<Json, Fault> read(std::string_view text, TopKeys keys = TopKeys::any);

// An exception text of the JSON library without its "[json.exception.kind.N] " tag.
std::string without_tag(std::string message);

}  // namespace quenlow::json_input
