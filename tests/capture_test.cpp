// The script runner with /bin/sh programs, PDF text through its child program, and the capture
// orchestrator under quenlow-automation with the scenario-driven object model.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "capture/context.h"
#include "capture/pdf.h"
#include "capture/runner.h"
#include "support/fake_http.h"
#include "support/pdf_fixture.h"
#include "support/testing.h"

using namespace std::chrono_literals;
using quenlow::Json;
using quenlow::test::make_pdf;
namespace capture = quenlow::capture;

namespace {

// The shell runs the code, but the label is quenlow-automation, so the error texts expected below
// name that and never /bin/sh.
capture::Program sh(const std::string& code) {
  return {"/bin/sh", {"-c", code}, "quenlow-automation"};
}

// Children of this process that have ended but were not reaped.
int zombies() {
  // Counted from /proc: an entry is taken when its state is Z and its parent is this process.
  // Tests expect 0 after a run, which shows that the runner waited for the child it ended.
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream st(e.path() / "stat");
    std::string line;
    // Entries that are no process have no stat file, and a process may end during the walk; both
    // are passed over.
    if (!std::getline(st, line)) continue;
    // The program's name stands in brackets as the second field and may itself hold spaces and
    // brackets. Searching from the end finds the real closing one: in "412 (a) b) Z 400" it is the
    // one before Z, and two characters on the state begins, followed by the parent's id.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    long ppid;
    if (std::sscanf(line.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && state == 'Z' &&
        ppid == getpid())
      ++n;
  }
  return n;
}

}  // namespace

TEST(Runner, ReturnsOutputAsPrintedAndFailuresWithTheirTexts) {
  struct Case {
    // For a failing row, text is the whole error message instead of the output.
    std::string code, input;
    bool ok;
    std::string text;
  };
  // Output keeps its trailing newlines, while the error output quoted in a failure loses them
  // ("boom\n\n" becomes "boom"). Each byte that is not valid UTF-8 turns into one replacement
  // character, so two bad bytes give two. With nothing on standard error, the message still ends
  // in a colon and a space.
  const Case cases[] = {
      {"printf 'a\\n\\n'", "", true, "a\n\n"},
      {"true", "", true, ""},
      {"cat", "script \xE2\x9C\x93 on stdin", true, "script \xE2\x9C\x93 on stdin"},
      {"printf 'ok\\377\\300x'", "", true, "ok\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"printf 'boom\\n\\n' >&2; exit 3", "", false,
       "quenlow-automation exited with status exit status: 3: boom"},
      {"exit 1", "", false, "quenlow-automation exited with status exit status: 1: "},
      {"kill -TERM $$", "", false, "quenlow-automation exited with status signal: 15 (SIGTERM): "},
      {"ulimit -c 0; kill -KILL $$", "", false,
       "quenlow-automation exited with status signal: 9 (SIGKILL): "},
  };
  for (const auto& c : cases) {
    auto r = capture::run_program(sh(c.code), c.input, 10s);
    ASSERT_EQ(r.ok(), c.ok) << c.code << ": " << (r.ok() ? r.value() : r.error());
    EXPECT_EQ(c.ok ? r.value() : r.error(), c.text) << c.code;
  }
}

TEST(Runner, KillsAndReapsAChildPastItsTimeLimit) {
  auto start = std::chrono::steady_clock::now();
  // exec puts sleep in the shell's place, so the process that is killed is the sleeper itself and
  // no grandchild is left behind holding the pipes.
  auto r = capture::run_program(sh("exec sleep 30"), "", 1s);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "quenlow-automation timed out after 1 seconds");
  // Well above the limit of one second and far below the 30 the child would sleep, so passing
  // means that it was stopped and did not run out by itself.
  EXPECT_LT(took, 5s);
  EXPECT_EQ(zombies(), 0);
}

TEST(Runner, AChildThatNeverReadsItsInputCannotHoldTheCaller) {
  // Far more than a pipe holds: the write itself must give up at the deadline.
  std::string big(4 * 1024 * 1024, 'x');
  // A pipe takes only a small part of the 4 MiB, so the writer fills it and is still writing when
  // the second is over.
  auto r = capture::run_program(sh("exec sleep 30"), big, 1s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "quenlow-automation timed out after 1 seconds");
  EXPECT_EQ(zombies(), 0);
  // One that exits without reading: the broken pipe is an error, not a signal to the host.
  auto gone = capture::run_program(sh("exit 0"), big, 5s);
  // The child itself exits with 0. The run still counts as failed, because its input could not be
  // delivered.
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "Failed to write to quenlow-automation stdin: Broken pipe");
}

TEST(Runner, ReadsLargeOutputWholeAndCapsRunawayOutput) {
  // The 300,000 bytes on standard error are also more than a pipe holds. A runner that read
  // standard output to its end first would get stuck: the child blocks on the other pipe with its
  // output still open. Both have to be drained side by side.
  auto two_mb = capture::run_program(
      sh("head -c 2000000 /dev/zero | tr '\\0' 'y'; head -c 300000 /dev/zero >&2"), "", 10s);
  ASSERT_TRUE(two_mb.ok()) << two_mb.error();
  EXPECT_EQ(two_mb.value(), std::string(2000000, 'y'));

  // The last argument lowers the output cap to 1 MiB. yes never stops by itself, so the message
  // shows that the cap ended the run and not the ten seconds.
  auto runaway = capture::run_program(sh("exec yes"), "", 10s, 1024 * 1024);
  ASSERT_FALSE(runaway.ok());
  EXPECT_EQ(runaway.error(), "quenlow-automation printed more than 1 MiB of output");
  EXPECT_EQ(zombies(), 0);
}

TEST(Runner, ReportsAProgramThatCannotStart) {
  auto r =
      capture::run_program({"/nonexistent/quenlow-automation", {}, "quenlow-automation"}, "", 1s);
  ASSERT_FALSE(r.ok());
  // A start that fails is told with the label and the system's own error text, and no exit status
  // appears, as nothing ever ran.
  EXPECT_EQ(r.error(), "Failed to spawn quenlow-automation: No such file or directory");
}

TEST(PdfText, FoldsWhiteSpaceAndCutsByCharacters) {
  struct Case {
    std::string in, out;
  };
  // Each letter is two bytes, so a cut at 6000 bytes would leave 3000 letters; the row expects
  // 6000 letters, which are 12,000 bytes, and the mark after them.
  const std::string ten_k_greek = [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += "\xCE\xB1";  // α
    return s;
  }();
  std::string six_k_greek;
  for (int i = 0; i < 6000; ++i) six_k_greek += "\xCE\xB1";
  // A carriage return counts as a line break of its own, so "\r\n" gives two. Five newlines in a
  // row shrink to two, but breaks with spaces between them are not one run: "a\n \n \nb" keeps all
  // three. White space beyond ASCII is trimmed as well, and text of exactly 6000 characters gets
  // no ellipsis.
  const Case cases[] = {
      {"  one\t\ttwo  ", "one two"},    {"a\r\nb", "a\n\nb"},
      {"a\n\n\n\n\nb", "a\n\nb"},       {"a\n \n \nb", "a\n\n\nb"},
      {"\xC2\xA0 x \xE2\x80\x83", "x"}, {ten_k_greek, six_k_greek + "\xE2\x80\xA6"},
      {six_k_greek, six_k_greek},
  };
  // The folding comes first, so the limit counts characters of the cleaned text and not the white
  // space that was dropped.
  for (const auto& c : cases)
    EXPECT_EQ(capture::cut_pdf_text(capture::normalise_pdf_text(c.in)), c.out)
        << c.in.substr(0, 20);
}

TEST(PdfText, ReadsDocumentsFromFilesAndBytes) {
  quenlow::test::TempDir dir;
  // Each string becomes a page of its own. In the text below, pages are parted by an empty line,
  // lines within a page by one break, and the three spaces have become one.
  auto pdf = make_pdf({"Quarterly   report\nsecond line", "Page two"});
  quenlow::test::write_file(dir / "r.pdf", pdf);
  auto from_file = capture::extract_pdf_text((dir / "r.pdf").string());
  ASSERT_TRUE(from_file);
  EXPECT_EQ(*from_file, "Quarterly report\nsecond line\n\nPage two");
  auto from_bytes = capture::extract_pdf_text_from_bytes(pdf);
  ASSERT_TRUE(from_bytes);
  // Both ways in have to give the same text, wherever the document comes from.
  EXPECT_EQ(*from_bytes, *from_file);

  // Nothing, without a message, for what is not a readable, open document.
  const std::string locked = make_pdf(
      {"secret"},
      "/Encrypt << /Filter /Standard /V 1 /R 2 /Length 40 /P -44 /O <" + std::string(64, 'A') +
          "> /U <" + std::string(64, 'B') +
          "> >> /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
  // Five ways to get nothing: a document marked as encrypted, no bytes at all, bytes that are no
  // PDF, a file that does not exist, and a well-formed document whose one page holds no text.
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes(locked));
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes(""));
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes("not a pdf at all"));
  EXPECT_FALSE(capture::extract_pdf_text((dir / "missing.pdf").string()));
  EXPECT_FALSE(capture::extract_pdf_text_from_bytes(make_pdf({""})));
}

TEST(PdfText, KeepsTheFirstCharactersOfALongDocument) {
  std::vector<std::string> pages;
  // 400 pages of 67 to 69 characters make about 27,000, well over the 6000 that are kept.
  for (int i = 0; i < 400; ++i)
    pages.push_back("page " + std::to_string(i) + " " + std::string(60, 'w'));
  auto text = capture::extract_pdf_text_from_bytes(make_pdf(pages));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("page 0 www"));
  EXPECT_TRUE(text->ends_with("\xE2\x80\xA6"));
  // The kept text is plain ASCII, one byte per character, so its 6000 characters are 6000 bytes;
  // the ellipsis adds three.
  EXPECT_EQ(text->size(), 6000u + 3u);
}

TEST(PdfText, AHostileDocumentIsCutOffAndTheHostCarriesOn) {
  // One page whose content stream draws millions of glyphs: the parser works far past the limit.
  std::string content = "BT /F1 1 Tf\n";
  // Reserved once, so the string is not copied again and again while it grows to 40 MiB. Each
  // added line is 21 bytes and draws 8 letters, which comes to some 16 million letters.
  content.reserve(40u * 1024 * 1024);
  while (content.size() < 40u * 1024 * 1024) content += "(abcdefgh) Tj 0 0 Td\n";
  content += "ET";
  // The third argument is the drawing program made above. It belongs to an otherwise ordinary
  // document, so the time goes into reading that content.
  auto hostile = make_pdf({"x"}, "", content);
  auto start = std::chrono::steady_clock::now();
  auto text = capture::extract_pdf_text_from_bytes(
      hostile, {.wall = std::chrono::seconds(2), .cpu = std::chrono::seconds(2)});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(text);
  // A tenth of a second less than the limit, to leave room for clocks that do not agree exactly.
  EXPECT_GE(took, 1900ms);  // it was stopped, it did not finish
  EXPECT_LT(took, 30s);     // ended by the limit, not by the parser (a loaded machine adds seconds)
  // The reader runs as a child program, and stopping it must include waiting for it.
  EXPECT_EQ(zombies(), 0);
}

namespace {

// Stand-ins of the eleven extractors that follow the generic contract: a function body that
// returns an object with its pageKind; each tells which one ran.
std::vector<capture::ExtractorText> stub_extractors() {
  // The names come from the capture code, so this list follows it. The stub's warnings are a
  // string on purpose: the orchestrator has to turn anything but a list into an empty one, which
  // the chromium row below checks.
  std::vector<capture::ExtractorText> out;
  for (const auto& name : capture::extractor_names())
    out.push_back(
        {name, "return { pageKind: \"stub\", ran: \"" + name + "\", warnings: \"not a list\" };"});
  return out;
}

// Runs the orchestrator under that build of quenlow-automation with the scenario file.
Json capture_with(const char* program, const Json& scenario) {
  // One directory serves all calls and the counter gives each its own file, so no scenario
  // overwrites another. Being static, it is removed when the process ends.
  static quenlow::test::TempDir dir;
  static int n = 0;
  auto file = dir / ("scenario" + std::to_string(++n) + ".json");
  quenlow::test::write_file(file, scenario.dump());
  // Both variables have to be set before the capture starts its child. They stay set afterwards,
  // so a test that needs another program sets its own.
  setenv("QUENLOW_AUTOMATION", (std::string(QUENLOW_BUILD_DIR "/") + program).c_str(), 1);
  setenv("QUENLOW_AUTOMATION_SCENARIO", file.c_str(), 1);
  capture::GrabOptions options;
  // With the stubs in place a record tells which extractor ran, and no result depends on the real
  // extractor texts.
  options.extractors = stub_extractors();
  return capture::grab_context(options);
}

// The scenario's object model in place of the Linux one.
Json capture_in(const Json& scenario) { return capture_with("quenlow-automation-fake", scenario); }

// The Linux object model over the scenario's desktop.
Json capture_on(const Json& desktop) {
  // Runs the other build of the program, where the scenario describes windows, processes, files
  // and players and the object model has to work out the front application from them.
  return capture_with("quenlow-automation-fake-desktop", desktop);
}

// Every member of `want` is in `got` with the same value (recursively for objects).
::testing::AssertionResult has(const Json& got, const Json& want, const std::string& at = "") {
  // Members that only got has are ignored, so a row lists just what it is about. Everything that
  // is no object, arrays and null included, must be equal. A member wanted as null must be
  // present, as a missing one fails.
  if (want.is_object()) {
    if (!got.is_object())
      return ::testing::AssertionFailure() << at << " is not an object in " << got.dump();
    for (auto it = want.begin(); it != want.end(); ++it) {
      if (!got.contains(it.key()))
        return ::testing::AssertionFailure()
               << at << "." << it.key() << " missing in " << got.dump();
      // The path grows with each level, so a failure reads like ".extraction.kind: ..." and points
      // at the member. The first difference ends the comparison.
      auto r = has(got[it.key()], it.value(), at + "." + it.key());
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (got != want)
    return ::testing::AssertionFailure() << at << ": " << got.dump() << " != " << want.dump();
  return ::testing::AssertionSuccess();
}

// The tab is the active one of the only window. Its execute member is what running a script in the
// page gives back; without it the extractor's own text is run, which is how a stub gets to report
// its name.
Json chrome_tab(const Json& tab) {
  return {{"front", {{"name", "Google Chrome"}, {"bundleIdentifier", "com.google.Chrome"}}},
          {"apps", {{"Google Chrome", {{"windows", Json::array({{{"activeTab", tab}}})}}}}}};
}

}  // namespace

TEST(Orchestrator, ReadsEachKindOfFrontApplication) {
  // One thousand characters over the limit, so the note's body has to come back as 6000 and an
  // ellipsis.
  const std::string long_body(7000, 'b');
  struct Case {
    const char* what;
    // The scenario holds the application in front and the object models of the applications by
    // name; want is a partial record, compared with has.
    Json scenario, want;
  };
  // A {"$throw": text} value makes reading that member fail with the text, which is how refused
  // access and closed ports are played. Where a single read fails, the record keeps what could be
  // read, as in the Gimp row; where the front application itself cannot be read, the whole record
  // is an error. The kind is set by the orchestrator, so a page that answers "failed" still comes
  // out as generic.
  const Case cases[] = {
      {"own window",
       {{"front", {{"name", "corvel-dev"}}}},
       {{"kind", "self"}, {"appName", "corvel-dev"}}},
      {"no front process",
       {{"front", nullptr}},
       {{"kind", "error"}, {"message", "No frontmost process found."}}},
      {"unsupported browser",
       {{"front", {{"name", "Firefox"}}}},
       {{"kind", "browser-tab"},
        {"url", nullptr},
        {"title", nullptr},
        {"extraction",
         {{"kind", "failed"},
          {"extractor", "unknown"},
          {"reason",
           "Quenlow can't read tabs in Firefox — it offers no automation interface on Linux. Use a "
           "Chromium-based browser (Chromium, Chrome, Edge, Brave, Vivaldi…) started with "
           "--remote-debugging-port to capture web pages."}}}}},
      {"chromium tab",
       chrome_tab({{"url", "https://de.wikipedia.org/wiki/Berlin"}, {"title", "Berlin"}}),
       {{"kind", "browser-tab"},
        {"appName", "Google Chrome"},
        {"url", "https://de.wikipedia.org/wiki/Berlin"},
        {"title", "Berlin"},
        {"extraction",
         {{"kind", "wikipedia"},
          {"pageKind", "stub"},
          {"ran", "wikipedia"},
          {"warnings", Json::array()}}}}},
      {"doubly encoded answer",
       chrome_tab({{"url", "https://example.org/"},
                   {"execute", Json(Json({{"pageKind", "article"}}).dump()).dump()}}),
       {{"extraction",
         {{"kind", "generic"}, {"pageKind", "article"}, {"warnings", Json::array()}}}}},
      {"a page cannot set the kind",
       chrome_tab({{"url", "https://example.org/"},
                   {"execute", R"({"kind":"failed","reason":"forged"})"}}),
       {{"extraction", {{"kind", "generic"}, {"reason", "forged"}}}}},
      {"answer not an object",
       chrome_tab({{"url", "https://example.org/"}, {"execute", "[1,2]"}}),
       {{"extraction",
         {{"kind", "failed"},
          {"extractor", "generic"},
          {"reason", "extractor returned unexpected payload: [1,2]"}}}}},
      {"permission refused",
       chrome_tab({{"url", "https://example.org/"},
                   {"execute", {{"$throw", "Error: not authorized (-1743)"}}}}),
       {{"extraction",
         {{"kind", "failed"},
          {"reason",
           "Quenlow isn't allowed to control Google Chrome. Check that Google Chrome runs as "
           "your user and accepts connections on its debugging port, then capture again."}}}}},
      {"no debugging port",
       chrome_tab(
           {{"url", {{"$throw", "no port"}}},
            {"title", "Docs"},
            {"execute",
             {{"$throw", "No debugging port: start it with --remote-debugging-port=9222"}}}}),
       {{"url", nullptr},
        {"title", "Docs"},
        {"extraction",
         {{"kind", "failed"},
          {"extractor", "generic"},
          {"reason",
           "Google Chrome has no debugging port open. Quit it and start it again with "
           "--remote-debugging-port=9222, then capture again."}}}}},
      {"browser without window",
       {{"front", {{"name", "Chromium"}}}, {"apps", {{"Chromium", {{"windows", Json::array()}}}}}},
       {{"kind", "error"}, {"message", "No window in Chromium"}}},
      {"locked note",
       {{"front", {{"name", "Notes"}, {"bundleIdentifier", "com.apple.Notes"}}},
        {"apps",
         {{"Notes",
           {{"selection", Json::array({{{"name", "Diary"},
                                        {"container", {{"name", "Private"}}},
                                        {"passwordProtected", true},
                                        {"plaintext", "secret"},
                                        {"modificationDate", "2024-05-01T10:00:00Z"}}})}}}}}},
       {{"kind", "note"},
        {"title", "Diary"},
        {"folder", "Private"},
        {"body", nullptr},
        {"locked", true},
        {"modifiedAt", "2024-05-01T10:00:00.000Z"}}},
      {"long note body",
       {{"front", {{"name", "Notes"}, {"bundleIdentifier", "com.apple.Notes"}}},
        {"apps",
         {{"Notes",
           {{"selection", Json::array({{{"name", "Long"}, {"plaintext", long_body}}})}}}}}},
       {{"kind", "note"}, {"body", std::string(6000, 'b') + "…"}, {"locked", false}}},
      {"paused player",
       {{"front", {{"name", "Spotify"}, {"bundleIdentifier", "com.spotify.client"}}},
        {"apps",
         {{"Spotify",
           {{"playerState", "paused"},
            {"currentTrack",
             {{"name", "Song"},
              {"artist", "Band"},
              {"duration", 215000},
              {"year", 0},
              {"spotifyUrl", "https://open.spotify.com/track/1"}}}}}}}},
       {{"kind", "now-playing"},
        {"appName", "Spotify"},
        {"source", "spotify"},
        {"playerState", "paused"},
        {"track",
         {{"name", "Song"},
          {"artist", "Band"},
          {"durationMs", 215000},
          {"releaseYear", nullptr},
          {"url", "https://open.spotify.com/track/1"},
          {"album", nullptr}}}}},
      {"another music player",
       {{"front", {{"name", "Lollypop"}}},
        {"apps",
         {{"Music",
           {{"name", "Lollypop Music"},
            {"playerState", "playing"},
            {"currentTrack", {{"name", "Tune"}, {"spotifyUrl", "https://example.org/x"}}}}}}}},
       {{"kind", "now-playing"},
        {"appName", "Lollypop Music"},
        {"source", "apple-music"},
        {"playerState", "playing"},
        {"track", {{"name", "Tune"}, {"url", nullptr}}}}},
      {"stopped player",
       {{"front",
         {{"name", "Spotify"},
          {"bundleIdentifier", "com.spotify.client"},
          {"applicationFile", {{"posixPath", "/usr/bin/spotify"}}}}},
        {"apps",
         {{"Spotify", {{"playerState", "stopped"}, {"currentTrack", {{"name", "Song"}}}}}}}},
       {{"kind", "app"},
        {"appName", "Spotify"},
        {"bundleId", "com.spotify.client"},
        {"bundlePath", "/usr/bin/spotify"}}},
      {"any other app, reads refused",
       {{"front",
         {{"name", "Gimp"},
          {"applicationFile", {{"posixPath", "/usr/bin/gimp"}}},
          {"windows", Json::array({{{"name", "pic.xcf"},
                                    {"attributes",
                                     {{"AXDocument", "file://localhost/home/u/My%20Pic.xcf"}}}}})},
          {"attributes", {{"AXFocusedUIElement", {{"$throw", "refused"}}}}}}},
        {"apps", {{"Gimp", {{"documents", {{"$throw", "no scripting"}}}}}}}},
       {{"kind", "app"},
        {"appName", "Gimp"},
        {"bundlePath", "/usr/bin/gimp"},
        {"bundleId", nullptr},
        {"windowTitle", "pic.xcf"},
        {"selectedText", nullptr},
        {"document", {{"name", nullptr}, {"path", "/home/u/My Pic.xcf"}}}}},
      {"the object model fails as a whole",
       {{"front", {{"$throw", "display gone"}}}},
       {{"kind", "error"}, {"message", "display gone"}}},
  };
  // Each row is checked even after another failed, and the row's name says which one it was.
  for (const auto& c : cases) EXPECT_TRUE(has(capture_in(c.scenario), c.want)) << c.what;
}

TEST(LinuxObjectModel, ReadsWhatTheFrontWindowShows) {
  // The pid ties the window to the process table below, while the id stays 77 in each desktop
  // built on it.
  const Json viewer = {{"id", 77}, {"pid", 400}, {"instance", "xed"}, {"className", "Xed"}};
  // The viewer was started with the relative name notes.txt in /home/u, so the document's path has
  // to be put together from both. The browser's arguments are where its debugging port is found.
  const Json procs = {{"400",
                       {{"exe", "/usr/bin/xed"},
                        {"cwd", "/home/u"},
                        {"args", {"xed", "--new-window", "notes.txt"}}}},
                      {"600",
                       {{"exe", "/usr/lib/chromium/chromium"},
                        {"cwd", "/"},
                        {"args", {"/usr/lib/chromium/chromium", "--remote-debugging-port=9222"}}}}};
  // The joined path exists as a file here, so it can count as a document and not just as some
  // argument.
  const Json files = {{"/home/u/notes.txt", "text"}};
  auto app = [&](const std::string& title, Json more = Json::object()) {
    Json front = viewer;
    front["title"] = title;
    Json d = {{"front", front}, {"procs", procs}, {"files", files}};
    // Replaces or adds whole top-level members, so a row can bring its own selection or players
    // without repeating the rest.
    d.update(more);
    return d;
  };
  const Json notes = {{"name", "notes.txt"}, {"path", "/home/u/notes.txt"}};
  // The debugging port's page list escapes titles as HTML; the window shows them as written.
  auto chromium = [&](const std::string& window_title, const std::string& listed) {
    // The first page is a decoy. Taking whichever page is listed first would give other.example,
    // so the right answer needs the titles to be compared.
    Json pages = Json::array({{{"type", "page"},
                               {"title", "Other tab"},
                               {"url", "https://other.example/"},
                               {"webSocketDebuggerUrl", "ws://127.0.0.1:9222/a"}},
                              {{"type", "page"},
                               {"title", listed},
                               {"url", "https://qa.example/"},
                               {"webSocketDebuggerUrl", "ws://127.0.0.1:9222/b"}}});
    // The window title carries the browser's name at its end, the listed titles do not. The one
    // address that answers uses the port from the arguments of process 600.
    return Json{
        {"front",
         {{"id", 5},
          {"pid", 600},
          {"instance", "chromium"},
          {"className", "Chromium"},
          {"title", window_title + " - Chromium"}}},
        {"procs", procs},
        {"http", {{"http://127.0.0.1:9222/json/list", {{"status", 200}, {"body", pages.dump()}}}}}};
  };
  auto player = [&](long pid) {
    // The window is still the viewer's, process 400, and only its title says Rhythmbox. Whether
    // the player counts as being in front therefore hangs on the pid passed in: 400 gives
    // now-playing, 401 an ordinary application named Xed.
    return app("Rhythmbox",
               {{"players", Json::array({{{"name", "rhythmbox"},
                                          {"pid", pid},
                                          {"identity", "Rhythmbox"},
                                          {"properties",
                                           {{"PlaybackStatus", "Playing"},
                                            {"Metadata", {{"xesam:title", "Song"}}}}}}})}});
  };
  struct Case {
    const char* what;
    Json desktop, want;
  };
  // The selection's window is 9 in both rows and never the front window's 77, so it is the process
  // that decides whose selection it is. A file name has to stand in the title as a whole:
  // "*notes.txt (~)" names it, "mynotes.txt" does not. Entities are decoded once: "&amp;lt;b"
  // gives "&lt;b", and a second pass would give "<b" and match no window.
  const Case cases[] = {
      {"another program's selection",
       app("notes.txt - Xed", {{"selection", {{"window", 9}, {"pid", 500}, {"text", "hunter2"}}}}),
       {{"kind", "app"}, {"selectedText", nullptr}, {"document", notes}}},
      {"the front program's own selection",
       app("notes.txt - Xed", {{"selection", {{"window", 9}, {"pid", 400}, {"text", "picked"}}}}),
       {{"kind", "app"}, {"selectedText", "picked"}}},
      {"the window shows another file",
       app("other.txt (~/docs) - Xed"),
       {{"kind", "app"}, {"windowTitle", "other.txt (~/docs) - Xed"}, {"document", nullptr}}},
      {"the window shows the started file", app("*notes.txt (~) - Xed"), {{"document", notes}}},
      {"a longer name that holds it", app("mynotes.txt - Xed"), {{"document", nullptr}}},
      {"an escaped tab title",
       chromium("Q&A: Trains & Planes — it's \"fast\" <really>",
                "Q&amp;A: Trains &amp; Planes — it&#39;s &quot;fast&quot; &lt;really&gt;"),
       {{"kind", "browser-tab"},
        {"url", "https://qa.example/"},
        {"title", "Q&A: Trains & Planes — it's \"fast\" <really>"}}},
      {"entities are decoded once",
       chromium("Tags &lt;b&gt;", "Tags &amp;lt;b&amp;gt;"),
       {{"url", "https://qa.example/"}, {"title", "Tags &lt;b&gt;"}}},
      {"a music player in front",
       player(400),
       {{"kind", "now-playing"},
        {"appName", "Rhythmbox"},
        {"source", "apple-music"},
        {"playerState", "playing"},
        {"track", {{"name", "Song"}}}}},
      {"a player of another program", player(401), {{"kind", "app"}, {"appName", "Xed"}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(has(capture_on(c.desktop), c.want)) << c.what;
}

TEST(Orchestrator, RoutesAddressesToTheirExtractors) {
  // The host alone does not decide. A YouTube feed, a GitHub folder or an Instagram explore page
  // falls back to generic because its path is no item page, and settings is not taken for a
  // repository owner. Upper case, a user name and a port in the address make no difference, as the
  // GitHub.com:8443 row shows.
  const std::pair<const char*, const char*> cases[] = {
      {"https://youtu.be/abc", "youtube"},
      {"https://m.youtube.com/watch?v=1", "youtube"},
      {"https://www.youtube.com/feed", "generic"},
      {"https://x.com/someone/status/123/photo/1", "twitter"},
      {"https://twitter.com/jack/with_replies/", "twitter"},
      {"https://x.com/Explore", "generic"},
      {"https://news.ycombinator.com/item?id=1", "hackernews"},
      {"https://fr.wikipedia.org/wiki/Paris", "wikipedia"},
      {"https://github.com/owner/repo", "github"},
      {"https://github.com/owner/repo/tree/main/src", "generic"},
      {"https://github.com/owner/repo/pull/12/files", "github"},
      {"https://github.com/settings/profile", "generic"},
      {"https://www.amazon.co.uk/gp/product/B00ABCDEFG?x=1", "amazon"},
      {"https://www.producthunt.com/posts/thing", "producthunt"},
      {"https://old.reddit.com/r/cpp", "reddit"},
      {"https://www.imdb.com/title/tt0111161/", "imdb"},
      {"https://www.instagram.com/reel/Cx_1-a/", "instagram"},
      {"https://www.instagram.com/some.user/tagged", "instagram"},
      {"https://www.instagram.com/explore/", "generic"},
      {"https://user:pw@GitHub.com:8443/owner/repo", "github"},
      {"about:blank", "generic"},
  };
  for (const auto& [url, extractor] : cases) {
    Json got = capture_in(chrome_tab({{"url", url}}));
    // kind is what the orchestrator says it chose, and ran is what the executed stub reports of
    // itself; both are compared, so a wrong label cannot hide a wrong choice.
    EXPECT_TRUE(has(got, {{"extraction", {{"kind", extractor}, {"ran", extractor}}}})) << url;
  }
}

TEST(Context, TurnsEveryRunFailureIntoAnErrorRecord) {
  quenlow::test::TempDir dir;
  auto program = [&](const std::string& name, const std::string& body) {
    auto p = dir / name;
    quenlow::test::write_file(p, "#!/bin/sh\n" + body + "\n");
    // A newly written file is not executable, and without this step each case would end in a
    // failure to start.
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p.string();
  };
  struct Case {
    std::string body;
    Json want;
  };
  // The programs that print read all their input first. Without that they could exit before the
  // capture script was written, and the record would tell of a broken pipe instead. In the last
  // row printf gets the text through %s, so the backslash of the escape arrives unchanged.
  const Case cases[] = {
      {"exec sleep 30",
       {{"kind", "error"}, {"message", "quenlow-automation timed out after 1 seconds"}}},
      {"cat >/dev/null; printf '  \\n'",
       {{"kind", "error"}, {"message", "quenlow-automation produced no output"}}},
      {"cat >/dev/null; echo 'not json'", {{"kind", "error"}, {"raw", "not json"}}},
      // A lone surrogate, as JSON.stringify writes it, is one replaced character, not a failure.
      {"cat >/dev/null; printf '%s' '{\"kind\":\"app\",\"windowTitle\":\"a\\ud800b\"}'",
       {{"kind", "app"},
        {"windowTitle",
         "a\xEF\xBF\xBD"
         "b"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    setenv("QUENLOW_AUTOMATION", program("p" + std::to_string(++n), c.body).c_str(), 1);
    capture::GrabOptions options;
    // Only the sleeping program should reach this limit; the others finish at once.
    options.timeout = std::chrono::seconds(1);
    // These programs discard the script they are given, so it needs no extractor texts.
    options.extractors = std::vector<capture::ExtractorText>{};
    Json got = capture::grab_context(options);
    EXPECT_TRUE(has(got, c.want)) << c.body;
  }
  // Broken text, nesting past the reader's cap and a number out of range are all failures
  // that keep the raw output; 128 levels still read.
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  // 1e999 is larger than any double can hold, so it is refused even though its form is correct
  // JSON.
  for (const std::string& text : {std::string("{oops"), too_deep, std::string("{\"n\": 1e999}")}) {
    Json bad = capture::parse_capture_output(text);
    EXPECT_TRUE(bad.value("message", "")
                    .starts_with("Failed to parse the capture script's output as JSON: "))
        << bad.dump();
    // The text is kept as it came, so the record still shows what the program printed.
    EXPECT_EQ(bad.value("raw", ""), text);
  }
  // The other side of the limit: one level less than the text refused above.
  EXPECT_TRUE(
      capture::parse_capture_output(std::string(128, '[') + std::string(128, ']')).is_array());
  // The byte FF occurs in no valid UTF-8 text, so this extractor cannot be encoded into the
  // script. The failure names the extractor, which tells which of the texts is the bad one.
  auto invalid = capture::build_capture_script({{"youtube", "bad \xFF text"}});
  ASSERT_FALSE(invalid.ok());
  EXPECT_TRUE(invalid.error().starts_with("Failed to encode youtube extractor: "))
      << invalid.error();
}

TEST(Context, AddsTheTextOfLocalAndWebPdfs) {
  quenlow::test::TempDir dir;
  const std::string pdf = make_pdf({"Invoice 42"});
  // The space and the upper-case ending are deliberate: the file address has to be decoded from
  // %20, and the ending compared without regard to case.
  std::filesystem::create_directories(dir / "a b");
  quenlow::test::write_file(dir / "a b" / "Doc.PDF", pdf);
  // A real PDF under another ending, so a missing text can only be due to the name.
  quenlow::test::write_file(dir / "note.pdfx", pdf);
  const std::string local = dir.str() + "/a%20b/Doc.PDF";

  quenlow::test::FakeServer server;
  auto serve = [&](const std::string& path, int status, const std::string& type,
                   const std::string& body) {
    // The handler keeps copies, because it runs long after this call's parameters are gone.
    server.routes().Get(path, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, type);
    });
  };
  serve("/ok.pdf", 200, "application/pdf", pdf);
  serve("/binary.pdf", 200, "application/octet-stream; charset=binary", pdf);
  serve("/page.pdf", 200, "text/html", pdf);
  serve("/missing.pdf", 404, "application/pdf", pdf);
  serve("/empty.pdf", 200, "application/pdf", "");
  // Endless bodies, counted as they are sent: neither a page that is no PDF nor a PDF past the
  // cap may be downloaded on and on.
  std::atomic<std::size_t> sent_html{0}, sent_pdf{0};
  auto endless = [&](const std::string& path, const std::string& type,
                     std::atomic<std::size_t>& sent) {
    // The counter is held by reference, unlike the type, so that the test can read what was sent.
    // It is atomic because the server answers on another thread.
    server.routes().Get(path, [&sent, type](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(type, [&sent](std::size_t, httplib::DataSink& sink) {
        static const std::string chunk(1024 * 1024, 'x');
        // An upper bound of about 200 MiB, so that the test ends even when the client never stops
        // reading.
        if (sent > 200u * 1024 * 1024) return false;
        sent += chunk.size();
        // The result goes back to the server, which stops sending once a write fails because the
        // client has gone.
        return sink.write(chunk.data(), chunk.size());
      });
    });
  };
  endless("/endless-page.pdf", "text/html", sent_html);
  endless("/endless.pdf", "application/pdf", sent_pdf);
  server.start();
  const std::string web = server.base();

  struct Case {
    Json record;
    // A row without text expects the pdfText member to be absent, not empty.
    bool gets_text;
  };
  // The path has to end in .pdf, whatever query or fragment follows; in the 127.0.0.1.pdf row the
  // ending belongs to the host and does not count. The answer must also be a 200 with a fitting
  // type: octet-stream passes, text/html does not, even when the body is a real PDF. A note gets
  // nothing although its address names a readable file.
  const Case cases[] = {
      {{{"kind", "browser-tab"}, {"url", "file://" + local}}, true},
      {{{"kind", "browser-tab"}, {"url", "file://localhost" + local + "?page=2#x"}}, true},
      {{{"kind", "app"}, {"document", {{"name", "Doc.PDF"}, {"path", dir.str() + "/a b/Doc.PDF"}}}},
       true},
      {{{"kind", "app"}, {"document", {{"name", "note.pdfx"}, {"path", dir.str() + "/note.pdfx"}}}},
       false},
      {{{"kind", "browser-tab"}, {"url", web + "/ok.pdf?download=1"}}, true},
      {{{"kind", "browser-tab"}, {"url", web + "/binary.pdf"}}, true},
      {{{"kind", "browser-tab"}, {"url", web + "/page.pdf"}}, false},
      {{{"kind", "browser-tab"}, {"url", web + "/missing.pdf"}}, false},
      {{{"kind", "browser-tab"}, {"url", web + "/empty.pdf"}}, false},
      {{{"kind", "browser-tab"}, {"url", "http://127.0.0.1.pdf"}}, false},
      {{{"kind", "note"}, {"url", "file://" + local}}, false},
      {{{"kind", "browser-tab"}, {"url", web + "/endless-page.pdf"}}, false},
      {{{"kind", "browser-tab"}, {"url", web + "/endless.pdf"}}, false},
  };
  for (const auto& c : cases) {
    // add_pdf_text changes the record in place, so it works on a copy of the constant row.
    Json r = c.record;
    capture::add_pdf_text(r);
    EXPECT_EQ(r.contains("pdfText"), c.gets_text) << c.record.dump();
    if (c.gets_text && r.contains("pdfText")) {
      EXPECT_EQ(r["pdfText"], "Invoice 42");
    }
  }
  // What the server could push into the socket buffers before the reader stopped, no more.
  EXPECT_LT(sent_html.load(), 32u * 1024 * 1024);
  // This bound is wider than the one for the page, because a PDF is read until it passes the size
  // cap, while a page of the wrong type can be given up before its body matters.
  EXPECT_LT(sent_pdf.load(), 90u * 1024 * 1024);
}

TEST(Context, TheTestCommandAnswersTheRecordItself) {
  // The command reads the extractor module's texts, as the application does.
  quenlow::test::TempDir dir;
  // The front application is Quenlow itself, so the expected record is the short one of kind self.
  quenlow::test::write_file(dir / "s.json", Json({{"front", {{"name", "Quenlow"}}}}).dump());
  setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/quenlow-automation-fake", 1);
  setenv("QUENLOW_AUTOMATION_SCENARIO", (dir / "s.json").c_str(), 1);
  quenlow::test::HostFixture fx;
  capture::register_commands(fx.host());
  auto self = fx.call("test_capture_context");
  ASSERT_TRUE(self.ok());
  EXPECT_EQ(self.value(), (Json{{"kind", "self"}, {"appName", "Quenlow"}}));

  // Changed between two calls on the same host, so the command has to look the variable up on each
  // call.
  setenv("QUENLOW_AUTOMATION", "/nonexistent/quenlow-automation", 1);
  auto failed = fx.call("test_capture_context");
  // The command succeeds even though the capture failed: the failure travels as a record of kind
  // error, the same form as in the tests above.
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed.value(),
            (Json{{"kind", "error"},
                  {"message", "Failed to spawn quenlow-automation: No such file or directory"}}));
}
