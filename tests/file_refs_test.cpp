// File references and the folder scans through the real dispatcher, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "file_refs/file_refs.h"
#include "file_refs/internal.h"
#include "support/testing.h"
#include "vault/crypto.h"

using namespace quenlow;
namespace fs = std::filesystem;
namespace fr = quenlow::file_refs;
using test::TempDir;
using test::write_file;

namespace {

// Calls the commands through a host on real files in a temporary folder, which also serves as
// `HOME` so that the search for moved files stays inside it.
class FileRefs : public ::testing::Test {
 protected:
  // The search for a moved file reaches the home folder: the test's own folder stands in.
  void SetUp() override {
    // Kept as an optional, so that a `HOME` that was not set before is unset again and not left as
    // an empty string.
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    ::setenv("HOME", dir.path().c_str(), 1);
    fr::register_commands(fx.host());
  }
  // Runs after a failed assertion too, so the environment is restored for later tests, also when a
  // test has pointed `HOME` somewhere else.
  void TearDown() override {
    if (saved_home_)
      ::setenv("HOME", saved_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  std::optional<std::string> saved_home_;

  // Does not stop the test on failure but returns an empty string.
  std::string bookmark(const fs::path& p) {
    auto r = fx.call("file_bookmark_create", {{"path", p.string()}});
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().dump());
    return r.ok() ? r.value().get<std::string>() : "";
  }
  Outcome resolve(const std::string& b) {
    return fx.call("file_bookmark_resolve", {{"bookmark", b}});
  }

  test::HostFixture fx;
  TempDir dir;
};

// `stale` is true when the file was found but no longer matches its bookmark, either because the
// path changed or because another file now has the path.
Json answer(const std::string& path, bool stale) { return {{"path", path}, {"stale", stale}}; }

TEST_F(FileRefs, AFileStillInPlaceResolvesFresh) {
  write_file(dir / "a.txt", "hello");
  auto r = resolve(bookmark(dir / "a.txt"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), answer((dir / "a.txt").string(), false));
}

TEST_F(FileRefs, ARenamedFileIsFoundByItsInodeAndMarkedStale) {
  write_file(dir / "notes" / "a.txt", "hello");
  const auto b = bookmark(dir / "notes" / "a.txt");
  // A rename within a file system keeps the inode, which is all that ties the new name to the
  // bookmark.
  fs::rename(dir / "notes" / "a.txt", dir / "notes" / "renamed.txt");
  auto r = resolve(b);
  ASSERT_TRUE(r.ok()) << r.error().dump();
  EXPECT_EQ(r.value(), answer((dir / "notes" / "renamed.txt").string(), true));
}

TEST_F(FileRefs, AFileMovedElsewhereInTheTreeIsFound) {
  write_file(dir / "inbox" / "report.pdf", "%PDF-1.4");
  // The neighbours give the search other files to pass over, so finding the right one depends on
  // its identity and not on its being alone.
  for (int i = 0; i < 50; ++i) write_file(dir / "inbox" / ("other-" + std::to_string(i)), "x");
  const auto b = bookmark(dir / "inbox" / "report.pdf");
  fs::create_directories(dir / "archive" / "2024");
  fs::rename(dir / "inbox" / "report.pdf", dir / "archive" / "2024" / "final.pdf");
  auto r = resolve(b);
  ASSERT_TRUE(r.ok()) << r.error().dump();
  EXPECT_EQ(r.value(), answer((dir / "archive" / "2024" / "final.pdf").string(), true));

  // Its folder and the one above renamed: found from the nearest folder still there.
  const auto b2 = bookmark(dir / "archive" / "2024" / "final.pdf");
  fs::rename(dir / "archive", dir / "old");
  auto r2 = resolve(b2);
  ASSERT_TRUE(r2.ok()) << r2.error().dump();
  EXPECT_EQ(r2.value(), answer((dir / "old" / "2024" / "final.pdf").string(), true));
}

// Moved far from where it was: found by its identity anywhere under the home folder or a
// folder the user imported from, never through a symbolic link.
TEST_F(FileRefs, AFileMovedFarAwayIsFoundUnderHomeAndImportRoots) {
  // Narrower than the fixture's `HOME`, so that `elsewhere` lies outside the home folder although
  // both share one temporary folder.
  const fs::path home = dir / "home";
  const fs::path outside = dir / "elsewhere";
  fs::create_directories(home);
  fs::create_directories(outside);
  ::setenv("HOME", home.c_str(), 1);

  write_file(home / "projects" / "2023" / "q1" / "drafts" / "plan.pdf", "%PDF-1.4 plan");
  const auto plan = bookmark(home / "projects" / "2023" / "q1" / "drafts" / "plan.pdf");
  fs::create_directories(home / "archive" / "old" / "kept");
  // The old `drafts` folder still exists and the new place is in another branch, so the file is
  // found only by searching from the home folder.
  fs::rename(home / "projects" / "2023" / "q1" / "drafts" / "plan.pdf",
             home / "archive" / "old" / "kept" / "final.pdf");
  auto r = resolve(plan);
  ASSERT_TRUE(r.ok()) << r.error().dump();
  EXPECT_EQ(r.value(), answer((home / "archive" / "old" / "kept" / "final.pdf").string(), true));

  // Outside the home folder: found once the folder was imported from (scanned).
  write_file(outside / "vault" / "a" / "b" / "c" / "note.md", "# Note");
  const auto note = bookmark(outside / "vault" / "a" / "b" / "c" / "note.md");
  fs::create_directories(outside / "vault" / "x" / "y");
  fs::rename(outside / "vault" / "a" / "b" / "c" / "note.md",
             outside / "vault" / "x" / "y" / "note.md");
  // The old folder `a/b/c` is still there, and a search around it does not get as far as `x/y`.
  // Nothing else leads outside the home folder yet.
  ASSERT_FALSE(resolve(note).ok());
  // The scan matters here for its side effect: the scanned folder becomes one of the places where
  // moved files are looked for.
  ASSERT_TRUE(fx.call("markdown_scan_vault", {{"folder", (outside / "vault").string()}}).ok());
  auto n = resolve(note);
  ASSERT_TRUE(n.ok()) << n.error().dump();
  EXPECT_EQ(n.value(), answer((outside / "vault" / "x" / "y" / "note.md").string(), true));

  // Reachable only through a link: not found.
  write_file(home / "inbox" / "deep" / "er" / "memo.txt", "x");
  const auto memo = bookmark(home / "inbox" / "deep" / "er" / "memo.txt");
  fs::create_directories(outside / "linked");
  fs::rename(home / "inbox" / "deep" / "er" / "memo.txt", outside / "linked" / "memo.txt");
  // The file keeps its inode, and the link would reach it from the home folder, so a search that
  // followed links would find it and break the expectation below.
  fs::create_directory_symlink(outside / "linked", home / "shortcut");
  auto m = resolve(memo);
  EXPECT_FALSE(m.ok());
}

TEST_F(FileRefs, AnEditorsSaveByRenameKeepsThePathButIsStale) {
  write_file(dir / "doc.md", "v1");
  const auto b = bookmark(dir / "doc.md");
  write_file(dir / ".doc.md.swp", "v2");
  // The path now holds a different file with its own inode. An existing file at the recorded path
  // is preferred to a search for the old inode, and `stale` tells that the identity has changed.
  fs::rename(dir / ".doc.md.swp", dir / "doc.md");
  auto r = resolve(b);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), answer((dir / "doc.md").string(), true));
}

TEST_F(FileRefs, ADeletedFileIsUnavailable) {
  write_file(dir / "gone.txt", "x");
  const auto b = bookmark(dir / "gone.txt");
  fs::remove(dir / "gone.txt");
  auto r = resolve(b);
  ASSERT_FALSE(r.ok());
  // With the name gone and no file left to match, the answer carries the system's own message
  // under the command's code.
  EXPECT_EQ(r.error(), Json({{"code", "unavailable"}, {"message", "No such file or directory"}}));
}

TEST_F(FileRefs, BookmarksOfMissingOrRelativePathsFail) {
  for (const auto& [path, message] : std::vector<std::pair<std::string, std::string>>{
           {(dir / "missing").string(), "No such file or directory"},
           {"relative/file.txt", "Path must be absolute: \"relative/file.txt\""}}) {
    auto r = fx.call("file_bookmark_create", {{"path", path}});
    ASSERT_FALSE(r.ok()) << path;
    // Both failures share one code and differ in the message: the system's text for a missing
    // file, and a rule of the command for a relative path.
    EXPECT_EQ(r.error(), Json({{"code", "bookmark_failed"}, {"message", message}}));
  }
}

TEST_F(FileRefs, ManyBookmarksInOneCallAnswerNullForPathsThatCannotBeBookmarked) {
  write_file(dir / "a.md", "a");
  write_file(dir / "sub" / "b.md", "b");
  auto r = fx.call("file_bookmark_create_many",
                   {{"paths", Json::array({(dir / "a.md").string(), (dir / "gone.md").string(),
                                           "relative.md", (dir / "sub" / "b.md").string()})}});
  ASSERT_TRUE(r.ok()) << r.error().dump();
  ASSERT_EQ(r.value().size(), 4u);
  // The same bookmarks as one call per path, in the order asked.
  EXPECT_EQ(r.value()[0], bookmark(dir / "a.md"));
  // A path that cannot be bookmarked keeps its place in the answer as null, so results can be
  // matched to paths by position.
  EXPECT_TRUE(r.value()[1].is_null());
  EXPECT_TRUE(r.value()[2].is_null());
  EXPECT_EQ(r.value()[3], bookmark(dir / "sub" / "b.md"));
  EXPECT_EQ(resolve(r.value()[3].get<std::string>()).value(),
            answer((dir / "sub" / "b.md").string(), false));

  // An entry of the wrong type fails the whole call, as does a missing list; null is only for a
  // well-formed path that cannot be used.
  EXPECT_FALSE(fx.call("file_bookmark_create_many", {{"paths", Json::array({1})}}).ok());
  EXPECT_FALSE(fx.call("file_bookmark_create_many", Json::object()).ok());
}

TEST_F(FileRefs, MalformedBookmarksAreRefused) {
  write_file(dir / "a.txt", "hello");
  // The bytes of a valid bookmark, which the cases below damage in one place each.
  auto raw = vault::crypto::base64_decode_strict(bookmark(dir / "a.txt")).value();
  auto encode = [](std::vector<std::uint8_t> b) { return vault::crypto::base64_encode(b, true); };
  auto with = [&](auto change) {
    // Works on a copy, so every case starts from the intact bytes and the order of the cases does
    // not matter.
    auto copy = raw;
    change(copy);
    return encode(copy);
  };
  // These two are encoded properly and fail only on their contents: the path must be absolute, and
  // the name stored last must equal the final part of the path.
  fr::BookmarkRecord relative{"a.txt", 1, 2, 0, 0, 5, "a.txt"};
  fr::BookmarkRecord misnamed{"/tmp/a.txt", 1, 2, 0, 0, 5, "b.txt"};
  // The last case shows the layout: four letters, then the version byte at index 4, which is why
  // setting `b[4]` to 9 reports version 9. Both missing and surplus bytes are refused, so a record
  // must end exactly where its fields do. In the last case only two bytes follow the version, too
  // few for a record.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not base64!", "invalid"},
      {"QUJD", "not a file reference of this application"},  // "ABC"
      {with([](auto& b) { b[4] = 9; }), "unsupported file reference version 9"},
      {with([](auto& b) { b.resize(b.size() - 3); }), "file reference is cut short"},
      {with([](auto& b) { b.push_back(0); }), "file reference has bytes after its end"},
      {encode(fr::encode_record(relative)), "file reference path is not absolute"},
      {encode(fr::encode_record(misnamed)), "file reference name does not match its path"},
      {encode(std::vector<std::uint8_t>{'Q', 'B', 'M', 'K', 1, 0xff, 0xff}),
       "file reference is cut short"},
  };
  for (const auto& [blob, message] : cases) {
    auto r = resolve(blob);
    ASSERT_FALSE(r.ok()) << blob;
    EXPECT_EQ(r.error()["code"], "bad_bookmark") << blob;
    // Only a part of the message is compared, so the text around it may change; the code has to
    // match exactly.
    EXPECT_NE(r.error()["message"].get<std::string>().find(message), std::string::npos)
        << blob << ": " << r.error().dump();
  }
}

std::vector<Json> sorted_files(const Json& scan) {
  std::vector<Json> files(scan["files"].begin(), scan["files"].end());
  // The order of a scan is not fixed, so the files are sorted by path before they are compared.
  std::sort(files.begin(), files.end(),
            [](const Json& a, const Json& b) { return a["path"] < b["path"]; });
  return files;
}

TEST_F(FileRefs, FolderScanListsFilesWithDepthAndSkipsHiddenPackagesAndLinks) {
  write_file(dir / "README", "r");
  write_file(dir / "Photo.JPG", "p");
  write_file(dir / "sub" / "deeper" / "a.tar.gz", "x");
  write_file(dir / ".hidden" / "secret.txt", "s");
  write_file(dir / ".dotfile", "d");
  write_file(dir / "Library.photoslibrary" / "db.sqlite", "l");
  // Upper case on purpose: a package folder is recognised by its extension whatever the case, and
  // nothing inside it is listed.
  write_file(dir / "Tool.APP" / "Contents" / "bin", "b");
  fs::create_symlink(dir / "README", dir / "link-to-readme");
  fs::create_directory_symlink(dir / "sub", dir / "link-to-sub");
  // A name that is not UTF-8 could not be found again under its U+FFFD form: passed by, counted.
  write_file(dir / std::string("caf\xe9.txt"), "latin-1 name");

  auto r = fx.call("file_scan_folder", {{"folder", dir.str()}});
  ASSERT_TRUE(r.ok()) << r.error().dump();
  // Only the name that is not UTF-8 counts. Hidden entries, packages and links are left out
  // without being counted.
  EXPECT_EQ(r.value()["unreadable"], 1);
  // `depth` is the number of folders between the scanned one and the file, so
  // `sub/deeper/a.tar.gz` has 2. `ext` is the last suffix in lower case, `gz` here and `jpg` for
  // `Photo.JPG`, or null when there is none.
  EXPECT_EQ(
      sorted_files(r.value()),
      (std::vector<Json>{
          {{"path", (dir / "Photo.JPG").string()},
           {"name", "Photo.JPG"},
           {"ext", "jpg"},
           {"depth", 0}},
          {{"path", (dir / "README").string()}, {"name", "README"}, {"ext", nullptr}, {"depth", 0}},
          {{"path", (dir / "sub" / "deeper" / "a.tar.gz").string()},
           {"name", "a.tar.gz"},
           {"ext", "gz"},
           {"depth", 2}},
      }));

  // A missing top folder fails the whole scan, unlike an unreadable folder further down, which is
  // only counted.
  auto missing = fx.call("file_scan_folder", {{"folder", (dir / "nope").string()}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            Json({{"code", "scan_failed"}, {"message", "No such file or directory"}}));
}

// The count of entries passed by, from a child that runs as an ordinary user when the test
// runs as root (root reads any folder).
std::size_t unreadable_in_child(const std::string& folder, bool vault) {
  // The scan runs in a forked child because giving up root cannot be undone in the test's own
  // process. The child sends one number back through this pipe, and 999 stands for a failure.
  int fds[2];
  if (::pipe(fds) != 0) return 999;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group is changed first, since after `setuid` the process would no longer have the right
    // to do it. `_exit` ends the child without running the test program's exit handlers.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    std::size_t n = 999;
    if (vault) {
      auto r = fr::scan_vault(folder);
      // Packs two counts into one number: one unreadable entry and two files give 1002, two
      // unreadable entries and one file give 2001.
      n = r ? r.value().unreadable * 1000 + r.value().files.size() : 999;
    } else {
      auto r = fr::scan_folder(folder);
      n = r ? r.value().unreadable * 1000 + r.value().files.size() : 999;
    }
    (void)!::write(fds[1], &n, sizeof n);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::size_t n = 999;
  // The parent has closed its own write end by now, so a child that ended without writing gives
  // end of file here and not an endless wait. A short read counts as a failure.
  if (::read(fds[0], &n, sizeof n) != sizeof n) n = 999;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return n;
}

TEST_F(FileRefs, AnUnreadableFolderInsideIsCountedNotAFailedScan) {
  write_file(dir / "ok.md", "fine");
  write_file(dir / "locked" / "inside.md", "x");
  write_file(dir / "locked-note.md", "y");
  fs::permissions(dir.path(), fs::perms::all);  // the child user must reach the top folder
  fs::permissions(dir / "ok.md", fs::perms::all);
  fs::permissions(dir / "locked", fs::perms::none);
  // The folder scan needs only the name and lists this note, while the vault scan must read its
  // contents and counts it as unreadable. That is the difference between the two results below.
  fs::permissions(dir / "locked-note.md", fs::perms::none);
  // Folder scan: the locked folder is one unreadable entry; the note file is still listed.
  EXPECT_EQ(unreadable_in_child(dir.str(), false), 1002u);
  // Vault scan: the locked folder and the unreadable note.
  EXPECT_EQ(unreadable_in_child(dir.str(), true), 2001u);
  // Given back so that an ordinary user can empty and remove the folder. The locked note needs no
  // such step, as deleting a file depends on the folder around it.
  fs::permissions(dir / "locked", fs::perms::all);
}

TEST_F(FileRefs, VaultScanReadsNotesWithTheirTimes) {
  write_file(dir / "Alpha.md", "# Alpha\n");
  write_file(dir / "sub" / "Beta.MARKDOWN", "beta");
  write_file(dir / "sub" / "image.png", "png");
  // These bytes are not valid UTF-8, so the note is counted as unreadable and left out of the
  // files.
  write_file(dir / "bad.md", std::string("\xff\xfe not text", 11));
  write_file(dir / ".obsidian" / "x.md", "hidden");
  write_file(dir / "Notes.rtfd" / "TXT.md", "package");
  fs::create_symlink(dir / "Alpha.md", dir / "Link.md");

  auto r = fx.call("markdown_scan_vault", {{"folder", dir.str()}});
  ASSERT_TRUE(r.ok()) << r.error().dump();
  auto files = sorted_files(r.value());
  // `Alpha` and `Beta` remain. The extension `.MARKDOWN` is accepted in upper case, and the image,
  // the hidden note, the package and the link are passed over.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["path"], (dir / "Alpha.md").string());
  EXPECT_EQ(files[0]["name"], "Alpha");
  EXPECT_EQ(files[0]["content"], "# Alpha\n");
  EXPECT_EQ(files[1]["name"], "Beta");
  // This is `bad.md` alone; the image is not a note and does not count as unreadable.
  EXPECT_EQ(r.value()["unreadable"], 1);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Alpha.md").c_str(), &st), 0);
  // Whole milliseconds, cut off and not rounded: 999999 nanoseconds add 0, and 1000000 add 1.
  EXPECT_EQ(files[0]["modifiedAtMs"],
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
  // `stat` gives no creation time to compare with, so the check is only that one was filled in.
  EXPECT_GT(files[0]["createdAtMs"].get<std::int64_t>(), 0);
}

// Launchable files: programs, libraries, launchers, installers, packages and scripts, named
// or made so by their content. Each is refused by Open and Preview with the command's own
// record; "Open with…" an application the user picked still opens it.
TEST_F(FileRefs, OpeningRefusesLaunchableFilesButOpensDocuments) {
  // The length is passed because the bytes contain zeros; without it the string would end at the
  // first one, after five bytes.
  const std::string zip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const std::string lnk(
      "L\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 20);
  struct Case {
    const char* name;
    std::string content;
    bool executable_bit = false;
  };
  // A file is refused for its name, for its contents whatever the name, or for being a script with
  // the executable bit set.
  const std::vector<Case> refused = {
      {"run.sh", "#!/bin/sh\necho hi\n"},
      {"app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n"},
      {"tool.jar", zip},
      {"setup.msi", ole},
      {"Shortcut.lnk", lnk},
      {"mystery.bin", lnk},  // a shortcut by its content alone
      {"start.bat", "@echo off\r\necho hi\r\n"},
      {"start.cmd", "@echo off\r\n"},
      {"hello.vbs", "MsgBox \"hi\"\r\n"},
      {"setup.ps1", "Write-Host hi\r\n"},
      {"launch.jnlp", "<?xml version=\"1.0\"?>\n<jnlp spec=\"1.0+\"></jnlp>\n"},
      {"app.flatpakref", "[Flatpak Ref]\nName=org.example.App\n"},
      {"tool.deb", "!<arch>\ndebian-binary   "},
      {"tool.pyz", zip},
      {"libx.so",
       "\x7f"
       "ELF"},
      {"report.pdf", ""},  // /bin/true below: a program under a document's name
      {"photo.png", "MZ\x90\x00\x03\x00\x00\x00"},  // a Windows program under an image's name
      {"page.php", "<?php echo 1; ?>\n", true},     // a script that may be run
      {"notes.txt", "#!/bin/sh\necho hi\n", true},
  };
  // The counterparts of the refused files: `page.php` without the bit is a document, and the bit
  // alone does not make plain words a program. Only the two together are refused.
  const std::vector<Case> opened = {
      {"notes.md", "# Plain words\n"},
      {"plain.txt", "plain words\n", true},  // every file on some mounted disks has the bit
      {"page.php", "<?php echo 1; ?>\n"},
      {"paper.pdf", "%PDF-1.4\n"},
      {"archive.zip", zip},
  };
  auto make = [&](const fs::path& folder, const Case& c) {
    const fs::path p = folder / c.name;
    if (std::string(c.name) == "report.pdf") {
      // `copy_file` does not create parent folders, so the folder has to be made first.
      fs::create_directories(folder);
      fs::copy_file("/bin/true", p);
    } else {
      write_file(p, c.content);
    }
    // Set explicitly for every file, as the copied program would bring its executable mode along.
    // At 0644 `report.pdf` can be refused only for its contents.
    fs::permissions(p, c.executable_bit ? fs::perms(0755) : fs::perms(0644));
    return p.string();
  };
  for (const auto& c : refused) {
    const auto path = make(dir / "refused", c);
    // Both commands apply the same refusal but report it under their own code.
    for (const auto& [cmd, code] : std::vector<std::pair<std::string, std::string>>{
             {"file_open", "open_failed"}, {"file_preview", "preview_failed"}}) {
      auto r = fx.call(cmd, {{"path", path}});
      ASSERT_FALSE(r.ok()) << cmd << " " << c.name;
      EXPECT_EQ(r.error()["code"], code) << c.name;
      EXPECT_NE(r.error()["message"].get<std::string>().find("can run a program"),
                std::string::npos)
          << r.error().dump();
    }
    // The same file goes through when the user names the application, so the refusal belongs to
    // the two commands above and not to the file.
    EXPECT_TRUE(fx.call("file_open_with",
                        {{"path", path}, {"appPath", "/usr/share/applications/x.desktop"}})
                    .ok())
        << c.name;
  }
  for (const auto& c : opened) {
    const auto path = make(dir / "opened", c);
    EXPECT_TRUE(fx.call("file_open", {{"path", path}}).ok()) << c.name;
    EXPECT_TRUE(fx.call("file_preview", {{"path", path}}).ok()) << c.name;
  }
  // A missing file gives the system's message and not the refusal about programs.
  auto gone = fx.call("file_open", {{"path", (dir / "missing.txt").string()}});
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(),
            Json({{"code", "open_failed"}, {"message", "No such file or directory"}}));

  // The log is not cleared in this test, so it covers all calls made above.
  std::size_t opens = 0, previews = 0, open_withs = 0;
  for (const auto& e : fx.platform().log()) {
    const auto call = e["call"].get<std::string>();
    opens += call == "opener.open_file";
    previews += call == "opener.preview_file";
    open_withs += call == "opener.open_file_with";
  }
  // Five, one for each opened file. A larger number would mean that a refused or missing file had
  // reached the platform even though the command answered with an error.
  EXPECT_EQ(opens, opened.size());
  EXPECT_EQ(previews, opened.size());
  EXPECT_EQ(open_withs, refused.size());
}

}  // namespace
