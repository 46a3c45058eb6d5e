// quenlow-pdf-text: prints the normalised, cut text of one PDF document (a file named with
// --file, else the bytes on standard input), or nothing. It limits its own CPU time and address
// space before it reads anything, so a hostile document ends here, not in the host.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "capture/pdf.h"
#include "core/text.h"

namespace {

void limit(int resource, rlim_t value) {
  rlimit r{value, value};
  setrlimit(resource, &r);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  rlim_t cpu = 15, memory = 1024ull * 1024 * 1024;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--file") file = argv[i + 1];
    if (k == "--cpu") cpu = std::strtoull(argv[i + 1], nullptr, 10);
    if (k == "--memory") memory = std::strtoull(argv[i + 1], nullptr, 10);
  }
  limit(RLIMIT_CPU, cpu);
#ifndef QUENLOW_PDF_NO_ADDRESS_LIMIT
  limit(RLIMIT_AS, memory);
#else
  (void)memory;
#endif
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_FSIZE, 0);
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);

  std::unique_ptr<poppler::document> doc;
  std::string bytes;
  if (!file.empty()) {
    doc.reset(poppler::document::load_from_file(file));
  } else {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (bytes.empty()) return 0;
    doc.reset(poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  }
  if (!doc || doc->is_encrypted() || doc->is_locked()) return 0;

  // Pages are read until the folded text is longer than the cut: later pages cannot change
  // what is kept.
  std::string raw;
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    auto utf8 = page->text().to_utf8();
    if (i > 0) raw.push_back('\n');
    raw.append(utf8.begin(), utf8.end());
    if (raw.size() > quenlow::capture::kPdfTextChars) {
      const std::string folded = quenlow::capture::normalise_pdf_text(raw);
      if (quenlow::text::utf8_prefix(folded, quenlow::capture::kPdfTextChars).size() <
          folded.size())
        break;
    }
  }
  std::string text = quenlow::capture::cut_pdf_text(quenlow::capture::normalise_pdf_text(raw));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
