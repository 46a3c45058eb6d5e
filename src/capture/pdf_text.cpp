// The pure text steps of PDF reading, shared by the child program and the host.
#include "capture/pdf.h"
#include "core/text.h"

namespace quenlow::capture {

std::string normalise_pdf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space_pending = false;
  int breaks = 0;
  // Byte by byte: in UTF-8 no byte of a longer sequence is an ASCII blank or line break.
  for (char c : text) {
    if (c == '\t' || c == '\v' || c == '\f' || c == ' ') {
      space_pending = true;
      breaks = 0;
    } else if (c == '\n' || c == '\r') {
      if (++breaks <= 2) out.push_back('\n');
      space_pending = false;
    } else {
      if (space_pending && !out.empty()) out.push_back(' ');
      out.push_back(c);
      space_pending = false;
      breaks = 0;
    }
  }
  return std::string(text::trim_white_space(out));
}

std::string cut_pdf_text(const std::string& text) {
  std::string_view kept = text::utf8_prefix(text, kPdfTextChars);
  if (kept.size() == text.size()) return text;
  return std::string(kept) + "\xE2\x80\xA6";
}

}  // namespace quenlow::capture
