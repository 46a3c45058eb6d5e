/*
 * Turns the parts of a byte call's request into a command name and one JSON object of arguments,
 * with the raw body placed among them as a binary value. read_byte_call checks the cheap things
 * first (body size, byte count, names) and parses the args text last. Each refusal is a
 * ByteCallFault carrying the HTTP status to answer with.
 */
#include "platform/byte_call.h"

#include <charconv>

#include "core/json_input.h"
#include "core/json_text.h"

namespace quenlow::platform {

Result<ByteCall, ByteCallFault> read_byte_call(std::string_view cmd, std::string_view key,
                                               std::string_view args_text, std::string_view size,
                                               std::vector<std::uint8_t>&& body) {
  if (body.size() > kMaxByteCallBody) return Err(body_too_large());
  // Compared as text, so only the plain decimal form matches: for a 16-byte body "16" passes,
  // while "016" or "+16" is refused.
  if (!size.empty() && std::to_string(body.size()) != size)
    return Err(ByteCallFault{400, "malformed call: the body has " + std::to_string(body.size()) +
                                      " bytes, the call names " + std::string(size)});
  if (cmd.empty() || key.empty())
    return Err(ByteCallFault{400, "malformed call: expected the query's cmd and key"});
  Json args = Json::object();
  if (!args_text.empty()) {
    auto read = json_input::read(args_text);
    if (!read.ok()) return Err(ByteCallFault{400, "malformed call: " + read.error().message});
    args = std::move(read).value();
    if (!args.is_object()) return Err(ByteCallFault{400, "malformed call: args must be an object"});
  }
  // The body wins over an entry of the same name in the args text.
  args[std::string(key)] = Json::binary(std::move(body));
  return ByteCall{std::string(cmd), std::move(args)};
}

std::size_t size_hint(std::string_view size) {
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
  // Text such as "12abc" stops short of the end and gives 0, and 16777216 is still accepted.
  if (ec != std::errc() || end != size.data() + size.size() || n > kMaxByteCallBody) return 0;
  return n;
}

std::string byte_call_answer(bool ok, const Json& value) { return reply_text(ok, value); }

ByteCallFault body_too_large() {
  return ByteCallFault{413,
                       "the body is larger than " + std::to_string(kMaxByteCallBody) + " bytes"};
}

}  // namespace quenlow::platform
