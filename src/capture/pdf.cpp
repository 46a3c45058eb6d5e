/*
 * Gets the text of a PDF from a child program: both entry points turn away empty input and meet in
 * run_child, one naming the path with --file, the other sending the bytes on standard input.
 */
#include "capture/pdf.h"

#include <cstdlib>

#include "capture/runner.h"

namespace quenlow::capture {

namespace {

std::optional<std::string> run_child(std::vector<std::string> args, const std::string& input,
                                     const PdfLimits& limits) {
  // CPU and memory limits travel as arguments because the child sets them on itself; the wall
  // limit is kept on this side.
  args.insert(args.end(), {"--cpu", std::to_string(limits.cpu.count()), "--memory",
                           std::to_string(limits.memory)});
  const char* over = std::getenv("QUENLOW_PDF_TEXT");
  std::string path = over && *over ? over : sibling_program("quenlow-pdf-text");
  auto r = run_program({path, std::move(args), "quenlow-pdf-text"}, input, limits.wall);
  // Failure and empty output both become nothing, so callers cannot tell them apart.
  if (!r.ok() || r.value().empty()) return std::nullopt;
  return std::move(r).value();
}

}  // namespace

std::optional<std::string> extract_pdf_text(const std::string& path, const PdfLimits& limits) {
  if (path.empty()) return std::nullopt;
  return run_child({"--file", path}, "", limits);
}

std::optional<std::string> extract_pdf_text_from_bytes(std::string_view bytes,
                                                       const PdfLimits& limits) {
  if (bytes.empty()) return std::nullopt;
  return run_child({}, std::string(bytes), limits);
}

}  // namespace quenlow::capture
