/*
 * Encodes and decodes text for forms and URL paths, byte by byte and without looking at character
 * sets. Both encoders share percent() for the bytes they may not keep, and differ in which bytes
 * those are. form_decode() splits the text first and unescapes each part afterwards.
 */
#include <cctype>

#include "http/http.h"

namespace quenlow::http {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The byte 0x2F gives the digits 2 and 15, hence "%2F". It must be unsigned: a negative char would
// index outside kHex.
void percent(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      percent(out, c);
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass, so "%2B" yields a "+" that is not turned into a blank again. "%41" becomes "A", while
// "%4" and "%zz" stay as written.
std::string form_unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += c;  // a stray "%" stays as it is
    }
  }
  return out;
}
}  // namespace

// Splitting before unescaping keeps an encoded "&" or "=" as data. Only the first "=" separates,
// so "a=b=c" gives the value "b=c".
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    out.emplace_back(form_unescape(piece.substr(0, eq)), eq == std::string_view::npos
                                                             ? std::string()
                                                             : form_unescape(piece.substr(eq + 1)));
  }
  return out;
}

// Expects raw text: "%" is not kept, so "%20" would become "%2520".
std::string encode_path_segment(std::string_view text) {
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  static constexpr std::string_view kept = "-._~!$&'()*+,;=:@";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // The range test keeps bytes of multi-byte characters away from isalnum, whose answer for them
    // depends on the locale.
    if (c < 0x80 && (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos))
      out += static_cast<char>(c);
    else
      percent(out, c);
  }
  return out;
}

}  // namespace quenlow::http
