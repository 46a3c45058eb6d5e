#pragma once
// A call whose byte argument travels as the request's body instead of as a JSON array of
// numbers, the same on both backends:
// "POST /__ipc/invoke-bytes?token=…&cmd=…&key=…&size=…&args=…" (args the JSON text of the
// other arguments, key the argument the body fills, size its byte count; the headless backend
// also reads label). A 16 MiB image as numbers costs seconds and close to a gigabyte
// of JSON values; as a body it is one buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace quenlow::platform {

inline constexpr std::string_view kByteCallPath = "/__ipc/invoke-bytes";
// The largest body taken, that size included: the image pool's own limit (16 MiB), the
// largest byte argument any command takes.
inline constexpr std::size_t kMaxByteCallBody = 16 * 1024 * 1024;

struct ByteCall {
  std::string cmd;
  Json args;  // an object; the body under the key, as a JSON binary value
};

struct ByteCallFault {
  int status;  // 400 malformed, 413 body over the limit
  std::string message;
};

// The call of the query's cmd, key and args with `body` as the key's value (moved in, not
// copied). The args text is read as outside input (nesting capped); it must be an object.
// `size`, when the query gives one, is the byte count the page sent: a body of another size
// was cut or padded on its way and is refused.
Result<ByteCall, ByteCallFault> read_byte_call(std::string_view cmd, std::string_view key,
                                               std::string_view args_text, std::string_view size,
                                               std::vector<std::uint8_t>&& body);

// The query's size as a count within the limit, for reserving the body's buffer; 0 when
// absent, unreadable or over the limit.
std::size_t size_hint(std::string_view size);

// The answer's JSON text, {"ok":value} or {"err":error}, as the JSON path writes it.
std::string byte_call_answer(bool ok, const Json& value);

// "Over the limit" in the words both backends answer with.
ByteCallFault body_too_large();

}  // namespace quenlow::platform
