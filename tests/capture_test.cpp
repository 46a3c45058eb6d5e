// The script runner with /bin/sh programs, PDF text through its child program, and the capture
// orchestrator under quenlow-automation with the scenario-driven object model.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "capture/context.h"
#include "capture/pdf.h"
#include "capture/runner.h"
#include "support/fake_http.h"
#include "support/testing.h"

using namespace std::chrono_literals;
using quenlow::Json;
namespace capture = quenlow::capture;

namespace {

capture::Program sh(const std::string& code) { return {"/bin/sh", {"-c", code}, "quenlow-automation"}; }

// Children of this process that have ended but were not reaped.
int zombies() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream st(e.path() / "stat");
    std::string line;
    if (!std::getline(st, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    long ppid;
    if (std::sscanf(line.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && state == 'Z' && ppid == getpid()) ++n;
  }
  return n;
}

}  // namespace

TEST(Runner, ReturnsOutputAsPrintedAndFailuresWithTheirTexts) {
  struct Case {
    std::string code, input;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"printf 'a\\n\\n'", "", true, "a\n\n"},
      {"true", "", true, ""},
      {"cat", "script \xE2\x9C\x93 on stdin", true, "script \xE2\x9C\x93 on stdin"},
      {"printf 'ok\\377\\300x'", "", true, "ok\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"printf 'boom\\n\\n' >&2; exit 3", "", false, "quenlow-automation exited with status exit status: 3: boom"},
      {"exit 1", "", false, "quenlow-automation exited with status exit status: 1: "},
      {"kill -TERM $$", "", false, "quenlow-automation exited with status signal: 15 (SIGTERM): "},
      {"ulimit -c 0; kill -KILL $$", "", false, "quenlow-automation exited with status signal: 9 (SIGKILL): "},
  };
  for (const auto& c : cases) {
    auto r = capture::run_program(sh(c.code), c.input, 10s);
    ASSERT_EQ(r.ok(), c.ok) << c.code << ": " << (r.ok() ? r.value() : r.error());
    EXPECT_EQ(c.ok ? r.value() : r.error(), c.text) << c.code;
  }
}

TEST(Runner, KillsAndReapsAChildPastItsTimeLimit) {
  auto start = std::chrono::steady_clock::now();
  auto r = capture::run_program(sh("exec sleep 30"), "", 1s);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "quenlow-automation timed out after 1 seconds");
  EXPECT_LT(took, 5s);
  EXPECT_EQ(zombies(), 0);
}

TEST(Runner, AChildThatNeverReadsItsInputCannotHoldTheCaller) {
  // Far more than a pipe holds: the write itself must give up at the deadline.
  std::string big(4 * 1024 * 1024, 'x');
  auto r = capture::run_program(sh("exec sleep 30"), big, 1s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "quenlow-automation timed out after 1 seconds");
  EXPECT_EQ(zombies(), 0);
  // One that exits without reading: the broken pipe is an error, not a signal to the host.
  auto gone = capture::run_program(sh("exit 0"), big, 5s);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "Failed to write to quenlow-automation stdin: Broken pipe");
}

TEST(Runner, ReadsLargeOutputWholeAndCapsRunawayOutput) {
  auto two_mb = capture::run_program(sh("head -c 2000000 /dev/zero | tr '\\0' 'y'; head -c 300000 /dev/zero >&2"), "", 10s);
  ASSERT_TRUE(two_mb.ok()) << two_mb.error();
  EXPECT_EQ(two_mb.value(), std::string(2000000, 'y'));

  auto runaway = capture::run_program(sh("exec yes"), "", 10s, 1024 * 1024);
  ASSERT_FALSE(runaway.ok());
  EXPECT_EQ(runaway.error(), "quenlow-automation printed more than 1 MiB of output");
  EXPECT_EQ(zombies(), 0);
}

TEST(Runner, ReportsAProgramThatCannotStart) {
  auto r = capture::run_program({"/nonexistent/quenlow-automation", {}, "quenlow-automation"}, "", 1s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to spawn quenlow-automation: No such file or directory");
}

namespace {

std::string pdf_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A small PDF: one page per entry, each line of the entry drawn in Helvetica. `extra_trailer`
// goes into the trailer dictionary (an encryption dictionary, say).
std::string make_pdf(const std::vector<std::string>& pages, const std::string& extra_trailer = "",
                     const std::string& raw_content = "") {
  std::vector<std::string> objects;
  std::string kids;
  const std::size_t n = pages.size();
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < n; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    std::string content = raw_content;
    if (content.empty()) {
      content = "BT /F1 12 Tf 72 720 Td 14 TL\n";
      std::size_t at = 0;
      const std::string& t = pages[i];
      while (at <= t.size()) {
        auto nl = t.find('\n', at);
        std::string line = t.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        content += "(" + pdf_escape(line) + ") Tj T*\n";
        if (nl == std::string::npos) break;
        at = nl + 1;
      }
      content += "ET";
    }
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + extra_trailer + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

TEST(PdfText, FoldsWhiteSpaceAndCutsByCharacters) {
  struct Case {
    std::string in, out;
  };
  const std::string ten_k_greek = [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += "\xCE\xB1";  // α
    return s;
  }();
  std::string six_k_greek;
  for (int i = 0; i < 6000; ++i) six_k_greek += "\xCE\xB1";
  const Case cases[] = {
      {"  one\t\ttwo  ", "one two"},
      {"a\r\nb", "a\n\nb"},
      {"a\n\n\n\n\nb", "a\n\nb"},
      {"a\n \n \nb", "a\n\n\nb"},
      {"\xC2\xA0 x \xE2\x80\x83", "x"},
      {ten_k_greek, six_k_greek + "\xE2\x80\xA6"},
      {six_k_greek, six_k_greek},
  };
  for (const auto& c : cases) EXPECT_EQ(capture::cut_pdf_text(capture::normalise_pdf_text(c.in)), c.out) << c.in.substr(0, 20);
}

TEST(PdfText, ReadsDocumentsFromFilesAndBytes) {
  quenlow::test::TempDir dir;
  auto pdf = make_pdf({"Quarterly   report\nsecond line", "Page two"});
  quenlow::test::write_file(dir / "r.pdf", pdf);
  auto from_file = capture::extract_pdf_text((dir / "r.pdf").string());
  ASSERT_TRUE(from_file);
  EXPECT_EQ(*from_file, "Quarterly report\nsecond line\n\nPage two");
  auto from_bytes = capture::extract_pdf_text_from_bytes(pdf);
  ASSERT_TRUE(from_bytes);
  EXPECT_EQ(*from_bytes, *from_file);

  // Nothing, without a message, for what is not a readable, open document.
  const std::string locked =
      make_pdf({"secret"}, "/Encrypt << /Filter /Standard /V 1 /R 2 /Length 40 /P -44 /O <" + std::string(64, 'A') +
                               "> /U <" + std::string(64, 'B') + "> >> /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes(locked));
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes(""));
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes("not a pdf at all"));
  EXPECT_FALSE(capture::extract_pdf_text((dir / "missing.pdf").string()));
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes(make_pdf({""})));
}

TEST(PdfText, KeepsTheFirstCharactersOfALongDocument) {
  std::vector<std::string> pages;
  for (int i = 0; i < 400; ++i) pages.push_back("page " + std::to_string(i) + " " + std::string(60, 'w'));
  auto text = capture::extract_pdf_text_from_bytes(make_pdf(pages));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("page 0 www"));
  EXPECT_TRUE(text->ends_with("\xE2\x80\xA6"));
  EXPECT_EQ(text->size(), 6000u + 3u);
}

TEST(PdfText, AHostileDocumentIsCutOffAndTheHostCarriesOn) {
  // One page whose content stream draws millions of glyphs: the parser works far past the limit.
  std::string content = "BT /F1 1 Tf\n";
  content.reserve(40u * 1024 * 1024);
  while (content.size() < 40u * 1024 * 1024) content += "(abcdefgh) Tj 0 0 Td\n";
  content += "ET";
  auto hostile = make_pdf({"x"}, "", content);
  auto start = std::chrono::steady_clock::now();
  auto text = capture::extract_pdf_text_from_bytes(hostile, {.wall = std::chrono::seconds(2), .cpu = std::chrono::seconds(2)});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(text);
  EXPECT_GE(took, 1900ms);  // it was stopped, it did not finish
  EXPECT_LT(took, 6s);
  EXPECT_EQ(zombies(), 0);
}
