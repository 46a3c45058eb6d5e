// The UTF-8 and ASCII-JSON helpers, checked against each other and against the JSON library.
#include "core/json.h"
#include "core/json_text.h"
#include "core/text.h"
#include "fuzz/fuzz.h"

using namespace quenlow;

std::vector<std::string> quenlow::fuzz::seeds() {
  return {"\xff",
          "\xe2\x82",
          "\xed\xa0\x80",
          "\xf0\x9f\x98\x80 x",
          "\xe3\x80\x80 x y\xc2\xa0\xe2\x80\xa8",
          R"({"a":"\u00e9\u0000","b":["\ud83d\ude00", "é"]})",
          "\x01\"\\\b\f\n\r\t",
          "\xf4\x90\x80\x80",
          "\xe2\x80\x8bx",
          R"([1,-0.5e+3,"a\"b\\c\/\u2028\uD800",true,false,null,{},[],{"k":[{"":0}]}])",
          "[\"a\xff\"] ",
          "{\"a\":1,}",
          "[2e3333]"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::text_of(data, size);
  const auto fault = text::utf8_fault(bytes);
  if (fault) fuzz::expect(fault->index < bytes.size(), "a fault beyond the text");
  const std::string lossy = text::lossy_utf8(bytes);
  fuzz::expect(text::is_utf8(lossy), "lossy_utf8 answers invalid UTF-8");
  fuzz::expect(fault || lossy == bytes, "lossy_utf8 changes valid UTF-8");

  // The JSON string writer writes what the library writes for the same text.
  std::vector<unsigned char> written;
  text::append_json_string(written, bytes);
  const std::string json_string(written.begin(), written.end());
  fuzz::expect(json_string == Json(lossy).dump(), "append_json_string differs from the library");

  // ASCII JSON of a valid JSON text is the same value in ASCII alone.
  if (!fault) {
    auto value = Json::parse(bytes, nullptr, false);
    if (!value.is_discarded()) {
      const std::string ascii = text::ascii_json(bytes);
      fuzz::expect(text::count_beyond_ascii(ascii) == 0, "ascii_json leaves bytes beyond ASCII");
      fuzz::expect(Json::parse(ascii) == value, "ascii_json changes the value");
    }
  }

  // The JSON value check agrees with the library's reader on the same text, but for escapes of
  // lone surrogates, which JSON.parse reads and the library refuses: surrogate escapes are
  // turned into others first (the grammar is the same).
  std::string plain(bytes);
  for (std::size_t at = plain.find("\\u"); at != std::string::npos; at = plain.find("\\u", at + 2))
    if (at + 2 < plain.size() && (plain[at + 2] == 'd' || plain[at + 2] == 'D'))
      plain[at + 2] = '0';
  const auto shape = text::json_shape(plain);
  // The library reads a NUL byte as the end of the text (in JSON it stands nowhere), and stops
  // at a number beyond a double's range (which JSON's grammar takes): no verdict then.
  bool value = shape.value;
  if (plain.find('\0') != std::string::npos) {
    value = false;
  } else {
    try {
      (void)Json::parse(text::lossy_utf8(plain));
      value = true;
    } catch (const Json::parse_error&) {
      value = false;
    } catch (const Json::out_of_range&) {
    }
  }
  fuzz::expect(shape.value == value, "json_shape differs from the library");
  fuzz::expect(!shape.value || shape.utf8 == text::is_utf8(plain), "json_shape misjudges UTF-8");

  const std::string_view trimmed = text::trim_white_space(lossy);
  fuzz::expect(lossy.find(trimmed) != std::string::npos, "trimming makes text of its own");
  fuzz::expect(!text::is_blank(lossy) || trimmed.empty(), "blank text trims to something");
  const std::size_t count = size ? data[0] : 0;
  const std::string_view prefix = text::utf8_prefix(lossy, count);
  fuzz::expect(lossy.compare(0, prefix.size(), prefix) == 0 && text::is_utf8(prefix),
               "a prefix that is not the start of the text, or cuts a character");
  return 0;
}
