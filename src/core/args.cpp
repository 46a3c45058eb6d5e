/*
 * Checks and converts a call's JSON arguments, and words what is wrong with them. Readers of a
 * mandatory argument fetch it through required and then test its type. Errors have two layers:
 * read_unsigned and the field helpers throw std::invalid_argument holding the reason alone, while
 * port and Args::array catch it and throw an ArgError that adds the command and key.
 */
#include "core/args.h"

#include <limits>

namespace quenlow {

ArgError::ArgError(const std::string& command, const std::string& key, const std::string& reason)
    : std::runtime_error("invalid args `" + key + "` for command `" + command + "`: " + reason) {}

std::string describe_unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      // dump adds the quotes and escapes, so x reads as string "x".
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& v, const std::string& expected) {
  return "invalid type: " + describe_unexpected(v) + ", expected " + expected;
}
std::string invalid_value(const Json& v, const std::string& expected) {
  return "invalid value: " + describe_unexpected(v) + ", expected " + expected;
}

namespace {
// Reads an unsigned integer of at most `max`, in the reader's wording for `name` ("u16").
std::uint64_t read_unsigned(const Json& v, std::uint64_t max, const std::string& name) {
  // Comes first because is_number_integer is also true for unsigned values, and one above the
  // int64 range would not survive the signed read below. For u16, 65535 passes, 65536 is an
  // invalid value and 1.0, being a float, an invalid type.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) throw std::invalid_argument(invalid_value(v, name));
    return n;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // The sign test must precede the cast, which would turn -1 into a huge positive number.
    if (n < 0 || static_cast<std::uint64_t>(n) > max)
      throw std::invalid_argument(invalid_value(v, name));
    return static_cast<std::uint64_t>(n);
  }
  throw std::invalid_argument(invalid_type(v, name));
}
}  // namespace

// Keeps a reference to object, which must outlive this Args; the command name is its own.
Args::Args(std::string command, const Json& object) : command_(std::move(command)), obj_(object) {}

const Json& Args::required(const char* key) const {
  if (obj_.is_object()) {
    auto it = obj_.find(key);
    if (it != obj_.end()) return *it;
  }
  throw ArgError(command_, key, "command " + command_ + " missing required key " + key);
}

std::string Args::text(const char* key) const {
  const Json& v = required(key);
  if (!v.is_string()) throw ArgError(command_, key, invalid_type(v, "a string"));
  return v.get<std::string>();
}

// Goes around required so that an absent key, a null and arguments that are no object all give
// nothing; another type is still an error.
std::optional<std::string> Args::opt_text(const char* key) const {
  if (!obj_.is_object()) return std::nullopt;
  auto it = obj_.find(key);
  if (it == obj_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ArgError(command_, key, invalid_type(*it, "a string"));
  return it->get<std::string>();
}

std::uint16_t Args::port(const char* key) const {
  const Json& v = required(key);
  try {
    return static_cast<std::uint16_t>(
        read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16"));
  } catch (const std::invalid_argument& e) {
    throw ArgError(command_, key, e.what());
  }
}

ByteArg Args::bytes(const char* key) const {
  const Json& v = required(key);
  if (v.is_binary()) return ByteArg(v.get_binary());
  // An element must be an integer from 0 to 255; array turns a bad one into the ArgError of key.
  return ByteArg(array<std::uint8_t>(
      key, [](const Json& el) { return static_cast<std::uint8_t>(read_unsigned(el, 255, "u8")); }));
}

bool Args::boolean(const char* key) const {
  const Json& v = required(key);
  if (!v.is_boolean()) throw ArgError(command_, key, invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Json Args::any(const char* key) const { return required(key); }

namespace field {
// Returns its own argument, so the result lives only as long as v.
const Json& object(const Json& v) {
  if (!v.is_object()) throw std::invalid_argument(invalid_type(v, "a map"));
  return v;
}
std::string text(const Json& r, const char* key) {
  const Json& o = object(r);
  auto it = o.find(key);
  if (it == o.end()) throw std::invalid_argument(std::string("missing field `") + key + "`");
  // Null is a wrong type here, while opt_text takes it as absent.
  if (!it->is_string()) throw std::invalid_argument(invalid_type(*it, "a string"));
  return it->get<std::string>();
}
std::optional<std::string> opt_text(const Json& r, const char* key) {
  const Json& o = object(r);
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(invalid_type(*it, "a string"));
  return it->get<std::string>();
}
}  // namespace field

}  // namespace quenlow
