// A PDF document through the child, as the captured context reads one: whatever the bytes, the
// answer is nothing or text of at most the kept length, the host neither crashes nor waits, and
// the child neither crashes nor draws a sanitizer report.
#include <cstdlib>
#include <filesystem>

#include "capture/pdf.h"
#include "capture/runner.h"
#include "core/text.h"
#include "fuzz/fuzz.h"
#include "support/pdf_fixture.h"

using namespace quenlow;

namespace {
// The child sits in the build folder, above the targets' folder.
[[maybe_unused]] const bool child_found = [] {
  auto child =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "quenlow-pdf-text";
  return setenv("QUENLOW_PDF_TEXT", child.c_str(), 0) == 0;
}();
}  // namespace

std::vector<std::string> quenlow::fuzz::seeds() {
  using test::make_pdf;
  return {make_pdf({"Quarterly   report\nsecond line", "Page two"}), make_pdf({""}),
          make_pdf({"secret"}, "/Encrypt << /Filter /Standard /V 1 /R 2 /Length 40 /P -44 /O <" +
                                   std::string(64, 'A') + "> /U <" + std::string(64, 'B') + "> >>"),
          "not a pdf at all"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The child as extract_pdf_text_from_bytes runs it, but with its exit kept: the child ends
  // with status 0 whatever the document, so any other end is a crash or a sanitizer report of
  // its own, unless a limit stopped it (the wall clock's SIGKILL, the CPU limit's SIGXCPU).
  const capture::PdfLimits limits{.wall = std::chrono::seconds(5), .cpu = std::chrono::seconds(4)};
  auto run = capture::run_program(
      {std::getenv("QUENLOW_PDF_TEXT"),
       {"--cpu", std::to_string(limits.cpu.count()), "--memory", std::to_string(limits.memory)},
       "quenlow-pdf-text"},
      std::string(fuzz::text_of(data, size)), limits.wall);
  if (!run.ok()) {
    const std::string& why = run.error();
    const bool ended = why.find(" exited with status ") != std::string::npos;
    const bool limit =
        why.find("SIGKILL") != std::string::npos || why.find("SIGXCPU") != std::string::npos;
    fuzz::expect(!ended || limit, why.c_str());
    return 0;
  }
  const std::string& text = run.value();
  fuzz::expect(text::is_utf8(text), "the child's text is not UTF-8");
  fuzz::expect(text::utf8_prefix(text, capture::kPdfTextChars + 1).size() == text.size(),
               "the child's text is longer than the kept length");
  return 0;
}
