// The pure text steps of PDF reading, shared by the child program and the host.
#include <cstdint>

#include "capture/pdf.h"

namespace quenlow::capture {

namespace {

// Length of the UTF-8 sequence starting with byte b (input is valid UTF-8).
std::size_t seq_len(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 0x6) return 2;
  if ((b >> 4) == 0xE) return 3;
  return 4;
}

char32_t decode(std::string_view s, std::size_t i, std::size_t n) {
  auto b = static_cast<unsigned char>(s[i]);
  if (n == 1) return b;
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Unicode White_Space.
bool white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string normalise_pdf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space_pending = false;
  int breaks = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = seq_len(static_cast<unsigned char>(text[i]));
    if (i + n > text.size()) n = text.size() - i;
    char c = text[i];
    if (n == 1 && (c == '\t' || c == '\v' || c == '\f' || c == ' ')) {
      space_pending = true;
      breaks = 0;
    } else if (n == 1 && (c == '\n' || c == '\r')) {
      if (++breaks <= 2) out.push_back('\n');
      space_pending = false;
    } else {
      if (space_pending && !out.empty()) out.push_back(' ');
      out.append(text.substr(i, n));
      space_pending = false;
      breaks = 0;
    }
    i += n;
  }
  // Trim Unicode white space at both ends.
  std::size_t b = 0;
  while (b < out.size()) {
    std::size_t n = seq_len(static_cast<unsigned char>(out[b]));
    if (b + n > out.size() || !white(decode(out, b, n))) break;
    b += n;
  }
  std::size_t e = out.size();
  while (e > b) {
    std::size_t s = e - 1;
    while (s > b && (static_cast<unsigned char>(out[s]) & 0xC0) == 0x80) --s;
    if (!white(decode(out, s, e - s))) break;
    e = s;
  }
  return out.substr(b, e - b);
}

std::string cut_pdf_text(const std::string& text) {
  std::size_t count = 0, i = 0;
  while (i < text.size()) {
    if (count == kPdfTextChars) return text.substr(0, i) + "\xE2\x80\xA6";
    i += seq_len(static_cast<unsigned char>(text[i]));
    ++count;
  }
  return text;
}

}  // namespace quenlow::capture
