/*
 * Checks, repairs, escapes and trims UTF-8 text, and checks JSON syntax without building a tree.
 * One classifier measures the sequence at a position, and the functions that validate or decode
 * step through the text by the length it gives. The JSON string writer and the JSON checker also
 * test eight bytes at a time, falling back to single bytes when a block holds something special.
 * The functions share no state, and the checker keeps its position in an object made for one call.
 */
#include "core/text.h"

#include <cstdint>
#include <cstring>

namespace quenlow::text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The sequence at `at`: its length when well formed (`valid`), else the length of its
// maximal subpart, and whether the text ended inside it.
struct Sequence {
  // At least 1 even for a bad byte, so loops that advance by it always move on.
  std::size_t length;
  bool valid;
  bool cut_off;
};

// Needs `at` inside the text. The bytes E2 82 41 give length 2, not valid and not cut off, because
// 41 cannot continue; E2 82 at the end of the text gives length 2 and cut off.
Sequence sequence_at(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(at);
  if (b0 < 0x80) return {1, true, false};
  std::size_t n;
  // Bounds for the second byte only. The narrowed ones refuse overlong forms (E0, F0), surrogates
  // (ED) and values past U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF)
    n = 2;
  else if (b0 == 0xE0)
    n = 3, lo = 0xA0;
  else if (b0 == 0xED)
    n = 3, hi = 0x9F;
  else if (b0 >= 0xE1 && b0 <= 0xEF)
    n = 3;
  else if (b0 == 0xF0)
    n = 4, lo = 0x90;
  else if (b0 == 0xF4)
    n = 4, hi = 0x8F;
  else if (b0 >= 0xF1 && b0 <= 0xF3)
    n = 4;
  else
    return {1, false, false};
  std::size_t i = 1;
  for (; i < n && at + i < s.size(); ++i) {
    unsigned char b = byte(at + i);
    unsigned char first_lo = i == 1 ? lo : 0x80, first_hi = i == 1 ? hi : 0xBF;
    if (b < first_lo || b > first_hi) break;
  }
  return {i, i == n, i < n && at + i == s.size()};
}

// Does no checking: `n` must be the length of a valid sequence. For C3 A9 it joins 3 << 6 and 0x29
// into 0xE9.
std::uint32_t decode_at(std::string_view s, std::size_t at, std::size_t n) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  if (n == 1) return byte(0);
  if (n == 2) return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
  if (n == 3) return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
  return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
         (byte(3) & 0x3Fu);
}

// The length of a valid sequence at `at`, or 0.
std::size_t valid_length(std::string_view s, std::size_t at) {
  Sequence q = sequence_at(s, at);
  return q.valid ? q.length : 0;
}

}  // namespace

std::optional<Utf8Fault> utf8_fault(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    Sequence q = sequence_at(bytes, i);
    // The second value is 0 when more bytes could still complete the sequence: "a" followed by E2
    // 82 gives {1, 0}, while "a" followed by FF gives {1, 1}.
    if (!q.valid) return Utf8Fault{i, q.cut_off ? 0 : q.length};
    i += q.length;
  }
  return std::nullopt;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    Sequence q = sequence_at(bytes, i);
    if (q.valid)
      out.append(bytes.substr(i, q.length));
    else
      out += kReplacement;
    // A bad sequence is skipped by its maximal subpart, so the byte that broke it is read afresh:
    // E2 82 41 becomes U+FFFD and "A".
    i += q.length;
  }
  return out;
}

namespace {
// Whether eight bytes are all plain ASCII that JSON takes as it is (0x20..0x7F but '"' and
// '\\'). A "no" may be wrong (the bytes are then looked at one by one); a "yes" never is.
bool plain8(const unsigned char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  std::uint64_t x;
  // memcpy because `p` may be unaligned. Byte order does not matter, as the same tests apply to
  // each byte.
  std::memcpy(&x, p, 8);
  // Subtracting n from a smaller byte borrows and sets its top bit: tab gives 0x09 - 0x20 = 0xE9,
  // while "A" gives 0x21. Bytes whose top bit was already set are masked out here and caught by
  // the `highs` test.
  auto has_below = [&](std::uint64_t v, std::uint64_t n) { return (v - ones * n) & ~v & highs; };
  // The XOR turns a matching byte into 0, which the "below 1" test then finds.
  std::uint64_t quote = x ^ (ones * '"'), backslash = x ^ (ones * '\\');
  return ((x & highs) | has_below(x, 0x20) | has_below(quote, 1) | has_below(backslash, 1)) == 0;
}

bool ascii8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return (x & 0x8080808080808080ULL) == 0;
}
}  // namespace

std::size_t count_beyond_ascii(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += static_cast<unsigned char>(c) >> 7;
  return n;
}

std::string ascii_json(std::string_view json_text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // An escape is 6 bytes for a two- or three-byte character and 12 for a four-byte one, so valid
  // text grows by at most 2 bytes per byte counted; 2.5 are reserved.
  out.reserve(json_text.size() + 5 * count_beyond_ascii(json_text) / 2);
  auto escape = [&](std::uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
  };
  std::size_t run = 0, i = 0;
  while (i < json_text.size()) {
    if (i + 8 <= json_text.size() && ascii8(json_text.data() + i)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(json_text[i]) < 0x80) {
      ++i;
      continue;
    }
    out.append(json_text.substr(run, i - run));
    std::size_t n = valid_length(json_text, i);
    // A JSON text the host wrote is valid UTF-8; a stray byte stands for U+FFFD, as the
    // engine would read it.
    std::uint32_t c = n ? decode_at(json_text, i, n) : 0xFFFD;
    i += n ? n : 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      escape(0xD800 + (c >> 10));
      escape(0xDC00 + (c & 0x3FF));
    } else {
      escape(c);
    }
    run = i;
  }
  out.append(json_text.substr(run));
  return out;
}

// `bytes` must not point into `out`, whose storage may move as it grows.
void append_json_string(std::vector<unsigned char>& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  out.push_back('"');
  // Bytes that go out as they are are copied in runs.
  std::size_t run = 0, i = 0;
  auto flush = [&] { out.insert(out.end(), p + run, p + i); };
  while (i < n) {
    while (i + 8 <= n && plain8(p + i)) i += 8;
    // The eight-byte steps can land exactly on the end, where p[i] must not be read.
    if (i == n) break;
    unsigned char b = p[i];
    if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      Sequence q = sequence_at(bytes, i);
      if (q.valid) {
        // Valid sequences stay in the current run and go out unescaped with the next flush.
        i += q.length;
        continue;
      }
      flush();
      out.insert(out.end(), kReplacement.begin(), kReplacement.end());
      i += q.length;
      run = i;
      continue;
    }
    flush();
    // JSON's two-character escapes where it has one, else \u00xx.
    char esc = b == '"'    ? '"'
               : b == '\\' ? '\\'
               : b == '\b' ? 'b'
               : b == '\t' ? 't'
               : b == '\n' ? 'n'
               : b == '\f' ? 'f'
               : b == '\r' ? 'r'
                           : 0;
    if (esc) {
      out.push_back('\\');
      out.push_back(static_cast<unsigned char>(esc));
    } else {
      const char u[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 15]};
      out.insert(out.end(), u, u + 6);
    }
    // The next run starts after the escaped byte, which has already been written in its new form.
    run = ++i;
  }
  flush();
  out.push_back('"');
}

namespace {

bool json_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads JSON one byte at a time, without recursion: a nesting as deep as the text is long
// costs a byte of `open_` per level.
class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text)
      : s_(text), p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

  JsonShape run() {
    bool ok = value_sequence();
    space();
    // Anything left after the first value is a failure, so "1 2" is refused.
    ok = ok && i_ == n_;
    return {ok, ok && utf8_};
  }

 private:
  void space() {
    while (i_ < n_ && json_space(p_[i_])) ++i_;
  }
  bool take(unsigned char c) {
    if (i_ < n_ && p_[i_] == c) return ++i_, true;
    return false;
  }

  // Values, each followed by what closes or continues the array or object around it.
  bool value_sequence() {
    for (;;) {
      space();
      if (i_ == n_) return false;
      unsigned char c = p_[i_];
      if (c == '[' || c == '{') {
        ++i_;
        space();
        // An empty container is complete at once and never enters `open_`. A closing bracket is
        // accepted only here or after a value, which is why "[1,]" fails.
        if (take(c == '[' ? ']' : '}')) {
          if (!after_value()) return false;
          if (open_.empty()) return true;
          continue;
        }
        open_.push_back(static_cast<char>(c));
        // In an object the name and colon are consumed first, so the loop itself deals with values
        // alone.
        if (c == '{' && !member_name()) return false;
        continue;
      }
      if (c == '"') {
        if (!string()) return false;
      } else if (c == '-' || digit(c)) {
        if (!number()) return false;
      } else if (!literal("true") && !literal("false") && !literal("null")) {
        return false;
      }
      if (!after_value()) return false;
      if (open_.empty()) return true;
    }
  }

  // After a value: closes what it ends (any number of levels) and takes the comma before the
  // next value, or answers with nothing open.
  bool after_value() {
    while (!open_.empty()) {
      space();
      char inner = open_.back();
      // In an object the comma must be followed by a name and colon, leaving the position at the
      // next value.
      if (take(',')) return inner == '[' || member_name();
      if (!take(inner == '[' ? ']' : '}')) return false;
      // Goes round again because the closed container is itself a value of the one outside: after
      // the 1 in "[[1]]", both levels close in this loop.
      open_.pop_back();
    }
    return true;
  }

  bool member_name() {
    space();
    if (i_ == n_ || p_[i_] != '"' || !string()) return false;
    space();
    return take(':');
  }

  bool literal(std::string_view word) {
    // Looks at the word alone; in "truex" the x is refused by the step that follows the value.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool number() {
    take('-');
    // Nothing more is read after a leading zero, so in "012" the 1 is left over and the caller
    // refuses it.
    if (take('0')) {
    } else if (i_ < n_ && digit(p_[i_])) {
      while (i_ < n_ && digit(p_[i_])) ++i_;
    } else {
      return false;
    }
    if (take('.')) {
      if (i_ == n_ || !digit(p_[i_])) return false;
      while (i_ < n_ && digit(p_[i_])) ++i_;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (i_ == n_ || !digit(p_[i_])) return false;
      while (i_ < n_ && digit(p_[i_])) ++i_;
    }
    // Only the form is checked, not the range: 1e999 passes.
    return true;
  }

  bool string() {
    ++i_;  // the opening quote
    for (;;) {
      while (i_ + 8 <= n_ && plain8(p_ + i_)) i_ += 8;
      if (i_ == n_) return false;
      unsigned char b = p_[i_];
      if (b == '"') return ++i_, true;
      // Raw control characters must be escaped inside a JSON string.
      if (b < 0x20) return false;
      if (b == '\\') {
        if (++i_ == n_) return false;
        unsigned char e = p_[i_++];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k, ++i_)
            if (i_ == n_ || !hex_digit(p_[i_])) return false;
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                   e != 'r' && e != 't') {
          return false;
        }
        continue;
      }
      if (b >= 0x80) {
        Sequence q = sequence_at(s_, i_);
        // Bad UTF-8 is recorded without failing the check, which lets a caller repair the text.
        // The skipped length never covers a closing quote, since a quote cannot continue a
        // sequence.
        utf8_ = utf8_ && q.valid;
        i_ += q.length;
        continue;
      }
      ++i_;
    }
  }

  std::string_view s_;
  const unsigned char* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  // One '[' or '{' for each container still open, the innermost last.
  std::string open_;
  bool utf8_ = true;
};

}  // namespace

JsonShape json_shape(std::string_view text) { return JsonChecker(text).run(); }

// The characters with Unicode's White_Space property; the zero width space U+200B is not one of
// them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t n = valid_length(text, begin);
    // A malformed byte is not white space, so trimming stops there and keeps it.
    if (n == 0 || !is_white_space(decode_at(text, begin, n))) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t n = valid_length(text, start);
    // The sequence must reach exactly to `end`. In "a " followed by a stray 80, the step back
    // lands on the space, whose length 1 differs from 2, so both bytes stay.
    if (n != end - start || !is_white_space(decode_at(text, start, n))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Empty text is blank; text with malformed UTF-8 is not.
bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = valid_length(text, i);
    if (n == 0 || !is_white_space(decode_at(text, i, n))) return false;
    i += n;
  }
  return true;
}

// Cuts before the character numbered `count` from 0: for "aéb" and 2, "b" starts at byte 3, so the
// first three bytes are answered. Shorter text comes back whole.
std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each character starts at a byte that is no continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count)
      return text.substr(0, i);
  }
  return text;
}

}  // namespace quenlow::text
