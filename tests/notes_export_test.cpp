// The export into the notes application through the real dispatcher and script runner, with
// a stand-in of the application's scripting interface in place of the automation program; the
// library of notes lives in a JSON file between runs, as the application keeps its notes.
#include "exports/notes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "exports/exports.h"
#include "support/testing.h"

using namespace quenlow;
namespace fs = std::filesystem;
using namespace quenlow::test;

namespace {

const std::string kPermission =
    "Quenlow needs permission to control Apple Notes. Grant it in System Settings \u203a Privacy & "
    "Security \u203a "
    "Automation, then try again.";
const std::string kUnreachable =
    "Could not reach Apple Notes. Make sure the Notes app is available, then try again.";

// The existingNoteId key is left out unless an id is given, which is how a first export differs
// from a repeated one. The body is built from both arguments, so note("m2", "Beta renamed") holds
// "<h1>Beta renamed</h1><div>m2</div>".
Json note(const std::string& memo, const std::string& name,
          const std::optional<std::string>& existing = std::nullopt) {
  Json n = Json::object();
  n["memoId"] = memo;
  if (existing) n["existingNoteId"] = *existing;
  n["name"] = name;
  n["bodyHtml"] = "<h1>" + name + "</h1><div>" + memo + "</div>";
  return n;
}

class NotesExport : public ::testing::Test {
 protected:
  void SetUp() override {
    exports::register_commands(fx.host());
    reset();
  }
  // An account with one folder of no notes, and the stand-in as the automation program.
  void reset() {
    use_fake();
    // There is no "Quenlow" folder here, so the first export of a test has to create it.
    library({{"accounts",
              {{{"name", "iCloud"},
                {"default", true},
                {"folders", {{{"name", "Notes"}, {"notes", Json::array()}}}}}}}});
  }
  // Environment variables belong to the process and would otherwise reach the next test, naming a
  // directory that goes with this fixture.
  void TearDown() override {
    ::unsetenv("QUENLOW_AUTOMATION");
    ::unsetenv("QUENLOW_NOTES_LIBRARY");
  }
  void use_fake() {
    ::setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/fake-notes-automation", 1);
    ::setenv("QUENLOW_NOTES_LIBRARY", (dir / "library.json").c_str(), 1);
  }
  // Replaces the whole file, so a test that changes one thing reads the library, edits it and
  // writes all of it back.
  void library(const Json& lib) { write_file(dir / "library.json", lib.dump()); }
  Json library() { return Json::parse(read_file(dir / "library.json")); }
  // The reference points into lib and dies when lib is assigned again. An unknown name throws,
  // where operator[] with a missing key would quietly add one.
  Json& folder(Json& lib, const std::string& name) {
    for (auto& f : lib["accounts"][0]["folders"])
      if (f["name"] == name) return f;
    throw std::runtime_error("no folder " + name);
  }
  Outcome run(const Json& notes) {
    return fx.call("apple_notes_export", {{"folderName", "Quenlow"}, {"notes", notes}});
  }
  // A failed export is recorded as a test failure without stopping the test, and an empty array
  // comes back.
  Json results(const Json& notes) {
    auto r = run(notes);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().dump());
    return r.ok() ? r.value() : Json::array();
  }
  // A program in place of the automation program; its body is a shell script.
  std::string program(const std::string& body) {
    // The counter gives each program its own file name, p1, p2 and so on, within one fixture.
    auto p = dir / ("p" + std::to_string(++programs));
    // The bodies passed in drain their standard input first, so that whoever writes to it does not
    // meet a closed pipe.
    write_file(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
    // Callers hand c_str() of this temporary to setenv, which copies the value before the
    // temporary is gone.
    return p.string();
  }

  test::HostFixture fx;
  TempDir dir;
  int programs = 0;
};

TEST_F(NotesExport, FirstExportCreatesReexportUpdatesAndLostNotesAreRecreated) {
  auto first = results({note("m1", "Alpha"), note("m2", "Beta"), note("m3", "Gamma")});
  ASSERT_EQ(first.size(), 3u);
  std::map<std::string, std::string> ids;
  for (const auto& r : first) {
    EXPECT_TRUE(r["created"].get<bool>());
    ASSERT_TRUE(r["noteId"].is_string());
    // Keyed by memo, so the size of 3 checked below proves that each memo was answered under its
    // own id. The note ids are what the later rounds send back.
    ids[r["memoId"]] = r["noteId"];
  }
  EXPECT_EQ(first[0]["memoId"], "m1");
  EXPECT_EQ(ids.size(), 3u);
  Json lib = library();
  // The "Notes" folder from reset() and the new "Quenlow" one.
  ASSERT_EQ(lib["accounts"][0]["folders"].size(), 2u);
  EXPECT_EQ(folder(lib, "Quenlow")["notes"].size(), 3u);

  // Again, one memo renamed: the same notes, rewritten whole, title included.
  Json again = {note("m1", "Alpha", ids["m1"]), note("m2", "Beta renamed", ids["m2"]),
                note("m3", "Gamma", ids["m3"])};
  for (const auto& r : results(again)) {
    EXPECT_FALSE(r["created"].get<bool>());
    EXPECT_EQ(r["noteId"], ids[r["memoId"]]);
  }
  lib = library();
  ASSERT_EQ(folder(lib, "Quenlow")["notes"].size(), 3u);
  for (const auto& n : folder(lib, "Quenlow")["notes"])
    if (n["id"] == ids["m2"]) {
      EXPECT_EQ(n["name"], "Beta renamed");
      EXPECT_EQ(n["body"], "<h1>Beta renamed</h1><div>m2</div>");
    }

  // Deleted in the application, and moved to another folder: both made anew.
  auto& notes = folder(lib, "Quenlow")["notes"];
  Json moved;
  // erase() returns the iterator after the removed note, so only the last branch steps forward;
  // stepping after an erase would skip a note.
  for (auto it = notes.begin(); it != notes.end();) {
    if ((*it)["id"] == ids["m1"]) {
      it = notes.erase(it);
    } else if ((*it)["id"] == ids["m2"]) {
      moved = *it;
      it = notes.erase(it);
    } else {
      ++it;
    }
  }
  folder(lib, "Notes")["notes"].push_back(moved);
  library(lib);
  // The batch still carries the ids of the first round. m1 is in no folder, m2 sits in "Notes" and
  // m3 is where it was, hence created is true, true, false.
  auto third = results(again);
  EXPECT_TRUE(third[0]["created"].get<bool>());
  EXPECT_TRUE(third[1]["created"].get<bool>());
  EXPECT_FALSE(third[2]["created"].get<bool>());
  EXPECT_NE(third[0]["noteId"], ids["m1"]);
  EXPECT_NE(third[1]["noteId"], ids["m2"]);
  lib = library();
  // The kept m3 and the two new notes for m1 and m2.
  EXPECT_EQ(folder(lib, "Quenlow")["notes"].size(), 3u);
  EXPECT_EQ(folder(lib, "Notes")["notes"].size(),
            1u);  // the moved note is left where the user put it

  // The folder renamed by the user: a new "Quenlow" folder with new notes.
  folder(lib, "Quenlow")["name"] = "Old export";
  library(lib);
  // Even m3, whose note still exists under "Old export", is made anew: an id counts only while its
  // note is in the folder of the requested name.
  for (const auto& r : results(again)) EXPECT_TRUE(r["created"].get<bool>());
  lib = library();
  EXPECT_EQ(folder(lib, "Quenlow")["notes"].size(), 3u);
  EXPECT_EQ(folder(lib, "Old export")["notes"].size(), 3u);
}

TEST_F(NotesExport, TextReachesTheNoteExactlyAndTheScriptStaysAscii) {
  // Holds what could end a string literal or a script early if it were pasted in raw: quotes, a
  // backslash, a closing tag, the separators U+2028 and U+2029, and a piece that closes a function
  // call.
  const std::string tricky =
      "Caf\u00e9 \u2713 \"q\" \\ </script> \u2028 line\u2029 })(); __INPUT_JSON__ ${x} \U0001F600";
  Json n = note("m1", "x");
  n["name"] = tricky;
  n["bodyHtml"] = "<h1>" + tricky + "</h1>";
  ASSERT_TRUE(results(Json::array({n}))[0]["noteId"].is_string());
  Json lib = library();
  EXPECT_EQ(folder(lib, "Quenlow")["notes"][0]["body"], "<h1>" + tricky + "</h1>");

  // Builds the script directly, without running it, because its text is not visible through the
  // command.
  auto script = exports::notes_export_script("Quenlow", {{"m1", std::nullopt, tricky, tricky}});
  ASSERT_TRUE(script.ok());
  // The loop variable is unsigned on purpose: where char is signed, a byte of 0x80 or more would
  // be negative and pass the comparison.
  for (unsigned char c : script.value())
    ASSERT_LT(c, 0x80) << "the script carries a character that is not ASCII";
}

TEST_F(NotesExport, ANewNoteWhoseIdCannotBeReadTakesOnlyItsOwnId) {
  // The id read back right away fails: the folder's first note is the one just added.
  Json lib = library();
  lib["newIdUnreadable"] = true;
  library(lib);
  auto r = results(Json::array({note("m1", "Alpha")}));
  lib = library();
  ASSERT_EQ(folder(lib, "Quenlow")["notes"].size(), 1u);
  EXPECT_EQ(r[0]["noteId"], folder(lib, "Quenlow")["notes"][0]["id"]);

  // When the folder lists an older note first, that note's id is never taken.
  lib["oldestFirst"] = true;
  library(lib);
  // "Alpha" from the first export is now listed first, so taking the first note's id would tie m2
  // and m3 to the wrong note. A null id is the accepted answer, and both notes are still created.
  r = results({note("m2", "Beta"), note("m3", "Gamma")});
  for (const auto& x : r) {
    EXPECT_TRUE(x["created"].get<bool>());
    EXPECT_TRUE(x["noteId"].is_null()) << x.dump();
  }
  lib = library();
  EXPECT_EQ(folder(lib, "Quenlow")["notes"].size(), 3u);
}

TEST_F(NotesExport, Failures) {
  struct Case {
    const char* what;
    // Called inside the loop after reset(), not when the table is built, so each row changes the
    // environment only on its own turn.
    std::function<void()> setup;
    std::string want;
  } cases[] = {
      {"automation not permitted",
       [&] {
         Json lib = library();
         lib["denied"] = "Not authorized to send Apple events to Notes. (-1743)";
         library(lib);
       },
       kPermission},
      {"the runner's failure text goes through the same rule",
       [&] {
         ::setenv(
             "QUENLOW_AUTOMATION",
             program(
                 "cat >/dev/null; echo 'execution error: Error: not allowed (-1743)' >&2; exit 1")
                 .c_str(),
             1);
       },
       kPermission},
      {"application not reachable",
       [&] {
         ::setenv("QUENLOW_AUTOMATION",
                  program("cat >/dev/null; echo '{\"ok\":false,\"message\":\"Error: Application "
                          "isn'\"'\"'t running. (-600)\"}'")
                      .c_str(),
                  1);
       },
       kUnreachable},
      {"no output",
       [&] {
         ::setenv("QUENLOW_AUTOMATION", program("cat >/dev/null; printf ' \\n\\n'").c_str(), 1);
       },
       "Apple Notes export produced no output"},
      {"failure without a message",
       [&] {
         ::setenv("QUENLOW_AUTOMATION",
                  program("cat >/dev/null; printf 'log\\r\\n{\"ok\":false}\\r\\n\\n'").c_str(), 1);
       },
       "Apple Notes export failed"},
      {"a last line that is not an answer",
       [&] {
         ::setenv("QUENLOW_AUTOMATION",
                  program("cat >/dev/null; echo '{\"ok\":true}'; echo '  [1] '").c_str(), 1);
       },
       "Failed to parse Apple Notes export output: the answer is not an object ([1])"},
      {"a result without its fields",
       [&] {
         ::setenv("QUENLOW_AUTOMATION",
                  program("cat >/dev/null; echo '{\"ok\":true,\"results\":[{\"noteId\":\"n\"}]}'")
                      .c_str(),
                  1);
       },
       "Failed to parse Apple Notes export output: missing field `memoId` "
       "({\"ok\":true,\"results\":[{\"noteId\":\"n\"}]})"},
      {"no automation program", [&] { ::setenv("QUENLOW_AUTOMATION", (dir / "none").c_str(), 1); },
       "Failed to spawn quenlow-automation: No such file or directory"},
  };
  // The answer is the last line that is not blank, trimmed. With "log", then {"ok":false}, then an
  // empty line, the object is read and the log line ignored; with {"ok":true} followed by "  [1]
  // ", the earlier good line does not help and "[1]" is reported.
  for (const auto& c : cases) {
    // Without this, the "denied" entry of the first row and the program of the row before would
    // carry over.
    reset();
    c.setup();
    auto r = run(Json::array({note("m1", "Alpha")}));
    ASSERT_FALSE(r.ok()) << c.what;
    // The error is a bare JSON string and is compared whole, not by its beginning.
    EXPECT_EQ(r.error(), Json(c.want)) << c.what;
  }
}

TEST_F(NotesExport, AnEmptyBatchRunsNothingAndTheLimitIs120Seconds) {
  ::setenv("QUENLOW_AUTOMATION", (dir / "none").c_str(), 1);
  // The same missing program makes a batch of one note fail to spawn, so success here shows that
  // nothing was started.
  auto empty = run(Json::array());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), Json::array());

  // Starts at zero, so a runner that is never called fails the check of 120 seconds.
  std::chrono::nanoseconds limit{};
  auto r = exports::apple_notes_export(
      "Quenlow", {{"m1", std::nullopt, "A", "<h1>A</h1>"}},
      [&](const std::string&, std::chrono::nanoseconds l) -> Result<std::string, std::string> {
        limit = l;
        return std::string("{\"ok\":true,\"results\":[{\"memoId\":\"m1\",\"created\":true}]}\n");
      });
  EXPECT_EQ(limit, std::chrono::seconds(120));
  ASSERT_TRUE(r.ok());
  // The runner's answer has no noteId; the result must carry it as an explicit null.
  EXPECT_EQ(r.value(), Json::parse(R"([{"memoId":"m1","noteId":null,"created":true}])"));
}

}  // namespace
