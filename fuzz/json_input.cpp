// json_input::read: never throws or crashes; what it accepts writes back to the same value.
#include "core/json_input.h"
#include "fuzz/fuzz.h"

using namespace quenlow;

// An input is read under both top-key rules, and the two outcomes are checked against each other.
// A value accepted under the default rule is then dumped and read again, and must come back equal.
std::vector<std::string> quenlow::fuzz::seeds() {
  const std::string nested(128, '[');
  return {R"({"cmd":"x","args":{"n":1.5,"s":"[[[["}})",
          nested + std::string(128, ']'),
          "1e400",
          R"({"n": -1e400})",
          "[1,",
          "",
          R"({"a":1} x)",
          R"({"a": 1, "b": {"c": 1, "c": 2}, "a": 3})",
          R"({"a": tru})",
          R"(["\u00e9\ud83d\ude00", -0.0, 18446744073709551615, -9223372036854775808, true, null])",
          std::string("1\0x", 3)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  auto any = json_input::read(text);
  auto unique = json_input::read(text, json_input::TopKeys::unique);
  // This holds one way only: {"a":1,"a":2} may pass the default read and fail the unique one, but
  // not the reverse.
  fuzz::expect(!unique.ok() || any.ok(), "a text with unique top keys is read without the check");
  if (!any.ok()) return 0;
  // The dump replaces the input's own spelling, so values are compared and not texts.
  const std::string written = any.value().dump();
  auto again = json_input::read(written);
  fuzz::expect(again.ok() && again.value() == any.value(),
               "a value read back from its dump differs");
  return 0;
}
