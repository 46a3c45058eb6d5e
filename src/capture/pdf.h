#pragma once
// Text of a PDF document for the captured context. Documents come from the web and from any
// file the user has open, so they are parsed in a child program (quenlow-pdf-text) under a
// time and memory limit: a hostile file can neither crash nor hang the host. The program sits
// beside the running executable unless QUENLOW_PDF_TEXT names another.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::capture {

// Most characters kept; a longer text is cut there and "…" appended.
inline constexpr std::size_t kPdfTextChars = 6000;

struct PdfLimits {
  std::chrono::seconds wall{15};             // the host kills the child after this
  std::chrono::seconds cpu{15};              // RLIMIT_CPU of the child
  std::size_t memory = 1024u * 1024 * 1024;  // RLIMIT_AS of the child, bytes
};

// Nothing for an unreadable file, a non-PDF, an encrypted or locked document, a document
// without text, or a parse that broke a limit.
std::optional<std::string> extract_pdf_text(const std::string& path, const PdfLimits& limits = {});
std::optional<std::string> extract_pdf_text_from_bytes(std::string_view bytes,
                                                       const PdfLimits& limits = {});

// White space folded as the captured context keeps it: runs of blanks become one space, at
// most two line feeds in a row, both ends trimmed. Input must be valid UTF-8.
std::string normalise_pdf_text(std::string_view text);
// At most kPdfTextChars characters (code points), else that many followed by "…".
std::string cut_pdf_text(const std::string& text);

}  // namespace quenlow::capture
