#pragma once
// Reading a call's arguments by key. A missing or ill-typed argument throws ArgError, which
// the dispatcher turns into "invalid args `{key}` for command `{name}`: {reason}" before any
// of the command has run: read every argument first, then act.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.h"

namespace quenlow {

class ArgError : public std::runtime_error {
 public:
  ArgError(const std::string& command, const std::string& key, const std::string& reason);
};

// The JSON reader's own wording for a value of the wrong kind, such as
// "invalid type: string \"x\", expected u16".
std::string describe_unexpected(const Json& value);
std::string invalid_type(const Json& value, const std::string& expected);
std::string invalid_value(const Json& value, const std::string& expected);

// A byte argument. A call from the binary path carries the bytes themselves (a JSON binary
// value), which this views in place: an image of many megabytes is not copied again. The older
// form, a JSON array of numbers 0-255, is read into a buffer of its own.
class ByteArg {
 public:
  explicit ByteArg(const Json::binary_t& carried) : carried_(&carried) {}
  explicit ByteArg(std::vector<std::uint8_t> read) : read_(std::move(read)) {}
  std::span<const std::uint8_t> span() const& {
    return carried_ ? std::span<const std::uint8_t>(*carried_)
                    : std::span<const std::uint8_t>(read_);
  }
  operator std::span<const std::uint8_t>() const& { return span(); }
  // A temporary's view would outlive the buffer it holds: keep the ByteArg first.
  std::span<const std::uint8_t> span() const&& = delete;
  operator std::span<const std::uint8_t>() const&& = delete;
  std::size_t size() const { return span().size(); }

 private:
  const Json::binary_t* carried_ = nullptr;
  std::vector<std::uint8_t> read_;
};

class Args {
 public:
  Args(std::string command, const Json& object);

  const std::string& command() const { return command_; }
  const Json& raw() const { return obj_; }

  std::string text(const char* key) const;
  std::optional<std::string> opt_text(const char* key) const;
  std::uint16_t port(const char* key) const;
  // Valid while the call's arguments are (the whole of a command's run).
  ByteArg bytes(const char* key) const;
  bool boolean(const char* key) const;
  // Any JSON value, null included; only absence is refused.
  Json any(const char* key) const;
  // An array whose elements are read by `read`, which throws std::invalid_argument for a bad
  // element; that becomes the argument error of `key`.
  template <class T, class F>
  std::vector<T> array(const char* key, F read) const {
    const Json& v = required(key);
    if (!v.is_array()) throw ArgError(command_, key, invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& el : v) {
      try {
        out.push_back(read(el));
      } catch (const std::invalid_argument& e) {
        throw ArgError(command_, key, e.what());
      }
    }
    return out;
  }

  // The member under key, or a missing-key argument error. Null counts as present here.
  const Json& required(const char* key) const;

 private:
  std::string command_;
  const Json& obj_;
};

// Helpers for record readers used with Args::array: each throws std::invalid_argument with
// the reader's wording ("missing field `x`", "invalid type: ...").
namespace field {
std::string text(const Json& record, const char* key);
std::optional<std::string> opt_text(const Json& record, const char* key);
const Json& object(const Json& value);
}  // namespace field

}  // namespace quenlow
