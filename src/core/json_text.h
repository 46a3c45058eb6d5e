#pragma once
// JSON text written straight from the source, for answers too large to build as a tree and
// then encode (the SQL service's rows). The text is byte for byte what Json::dump writes for
// the same values, so a page cannot tell the two apart; it travels inside a Json value
// ("prewritten") that the bridges copy into their reply as it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace quenlow {

class JsonText {
 public:
  void raw(char c) { out_.push_back(static_cast<unsigned char>(c)); }
  void raw(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
  void integer(std::int64_t v);
  // Shortest form that reads back the same; not finite numbers as null, as dump() writes them.
  void real(double v);
  // Invalid UTF-8 becomes U+FFFD (one per maximal subpart).
  void string(std::string_view bytes);
  // Appends `text` as the JSON value it holds, as it is (invalid UTF-8 in its strings becomes
  // U+FFFD); false, with nothing appended, when it is not one JSON value.
  bool json(std::string_view text);
  std::size_t size() const { return out_.size(); }
  // The finished text as a prewritten answer.
  Json take();

 private:
  std::vector<unsigned char> out_;
};

// Whether `value` is prewritten text (an answer value only: it is never a part of a tree).
bool is_prewritten(const Json& value);

// What a bridge sends the page for an answer: the JSON text of {"ok": value} or
// {"err": value}; invalid UTF-8 in a tree becomes U+FFFD.
std::string reply_text(bool ok, const Json& value);

// The value as a tree, prewritten text read back: for callers in process (tests, tools).
Json materialized(Json value);

}  // namespace quenlow
