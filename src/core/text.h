#pragma once
// UTF-8 as outside inputs need it: checking, locating the first fault, reading bytes with
// invalid sequences replaced, and trimming white space. The sequence ranges are those of
// Unicode's table 3-7; a fault covers the longest start of a sequence that could have been
// valid (its "maximal subpart"), which is what one U+FFFD replaces.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quenlow::text {

struct Utf8Fault {
  std::size_t index;   // where the faulty sequence starts
  std::size_t length;  // bytes of the maximal subpart; 0 when the text ends inside it
};

// The first fault, or nothing when `bytes` is valid UTF-8.
std::optional<Utf8Fault> utf8_fault(std::string_view bytes);
inline bool is_utf8(std::string_view bytes) { return !utf8_fault(bytes); }

// Invalid or cut-off sequences become U+FFFD, one per maximal subpart.
std::string lossy_utf8(std::string_view bytes);

// Appends `bytes` as a JSON string (quotes included), byte for byte as the JSON library
// writes lossy_utf8(bytes) without ensure_ascii: '"', '\\' and U+0000..U+001F escaped
// (\b \t \n \f \r, else \u00xx), everything else as it is.
void append_json_string(std::vector<unsigned char>& out, std::string_view bytes);

// A JSON text of valid UTF-8 with every character beyond ASCII written as its \u escape
// (two, a surrogate pair, beyond U+FFFF): the same JSON value, in ASCII alone. Such
// characters stand only inside the text's strings, where the escape means the character.
std::string ascii_json(std::string_view json_text);
// The bytes of `text` beyond ASCII.
std::size_t count_beyond_ascii(std::string_view text);

// Whether `text` is one JSON value (RFC 8259's grammar, white space around it allowed, a \u
// escape of a lone surrogate too, as JSON.parse reads it), and whether it is valid UTF-8 as
// well: bytes beyond ASCII stand only inside strings there, so lossy_utf8 of a value that is
// not is one that is.
struct JsonShape {
  bool value;
  bool utf8;
};
JsonShape json_shape(std::string_view text);

// Unicode's White_Space property.
bool is_white_space(char32_t c);
// `text` must be valid UTF-8 (as lossy_utf8 answers it).
std::string_view trim_white_space(std::string_view text);
// Nothing but white space (an empty text included); false for invalid UTF-8.
bool is_blank(std::string_view text);
// The first `count` characters (code points) of valid UTF-8; all of it when it has no more.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// Both answer a view into their argument, which a temporary string would not outlive.
template <class S>
concept TemporaryString = std::is_same_v<S, std::string> || std::is_same_v<S, const std::string>;
template <class S>
requires TemporaryString<S> std::string_view trim_white_space(S&& text)
= delete;
template <class S>
requires TemporaryString<S> std::string_view utf8_prefix(S&& text, std::size_t count)
= delete;

}  // namespace quenlow::text
