/*
 * Exercises the export commands the way the interface reaches them: a folder is first picked
 * through the dialog, and only then do commits, scans and the legacy rename accept it. The fixture
 * holds its own home, a workspace for the image pool, a folder to pick and one outside it that
 * must stay untouched. Tests look at the disk after a command and compare trees, contents and
 * inode numbers, because the returned counts do not show whether a file was replaced, left alone
 * or written elsewhere. A table at the end checks how ids are parsed from front matter, without a
 * host.
 */
#include "exports/exports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "core/quote.h"
#include "images/images.h"
#include "platform/services/dialog.h"
#include "support/app_home.h"
#include "vault/vault.h"
#include "workspace/config.h"

using namespace quenlow;
namespace fs = std::filesystem;
using namespace quenlow::test;

namespace {

// `lstat` reports a link itself and not its target. A missing path gives 0, so a comparison of two
// inodes means something only when the file is known to exist.
ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every entry below the folder, relative, sorted (links not followed).
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  // With the error code, a root that is missing gives the end iterator and so an empty list
  // instead of an exception.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); ++it)
    out.push_back(fs::relative(it->path(), root).string());
  // Directory order is unspecified, so the list is sorted to be comparable with a literal one.
  std::sort(out.begin(), out.end());
  return out;
}

Json file(const std::string& rel, const std::string& contents) {
  return {{"relPath", rel}, {"contents", contents}};
}
Json image(const std::string& hash, const std::string& ext, const std::string& rel) {
  return {{"hash", hash}, {"ext", ext}, {"relPath", rel}};
}

// A host with the dialog and the export commands, its own HOME and workspace (for the image
// pool), and a folder the user picks through the dialog.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The workspace has to be configured before a test stores an image, as the pool belongs to the
    // active workspace.
    workspace::DataSourceConfig c;
    c.active_path = ws.str();
    ASSERT_TRUE(workspace::write_config(c));
    vault::vault_lock();
    services::register_dialog(fx.host());
    exports::register_commands(fx.host());
  }

  // The folder dialog answers `folder`, as when the user picks it.
  void choose(const fs::path& folder) {
    // Queues the pick and then makes the real dialog call, since it is the dialog's answer that
    // admits a folder for export; queueing alone would admit nothing.
    fx.platform().queue_dialog_answer(Json::array({folder.string()}));
    auto r =
        fx.call("plugin:dialog|open", {{"options", {{"directory", true}, {"multiple", false}}}});
    // A fatal assertion in a helper leaves only the helper. The calling test goes on, and its own
    // commands then fail as not chosen.
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value(), folder.string());
  }

  // Returns the raw outcome without checking it, so that the same helper serves the refusals as
  // well as the successes.
  Outcome commit(const fs::path& folder, Json files, Json images = Json::array()) {
    return fx.call("export_commit",
                   {{"folder", folder.string()}, {"files", files}, {"images", images}});
  }

  // Members are built in this order and destroyed in reverse, so the home exists before the host
  // is created and outlives it.
  AppHome home;
  TempDir ws, picked, outside;
  test::HostFixture fx;
};

TEST_F(Exports, OnlyFoldersTheDialogReturnedAreTouched) {
  choose(picked.path());
  // A file dialog's answer is no permission to write there.
  fx.platform().queue_dialog_answer(Json::array({(outside / "doc.md").string()}));
  ASSERT_TRUE(fx.call("plugin:dialog|open", {{"options", {{"directory", false}}}}).ok());

  struct Case {
    std::string folder;
    bool admitted;
  };
  const std::string p = picked.str();
  // Admitted are the picked folder and its direct child `quenlow-export`, each with or without a
  // trailing slash. `quenlow-export/..` is refused although it leads back to the picked folder: a
  // spelling with `..` is not resolved in the caller's favour.
  const std::vector<Case> cases = {
      {p, true},
      {p + "/", true},
      {p + "/quenlow-export", true},
      {p + "/quenlow-export/", true},
      {p + "/other", false},
      {p + "/quenlow-export/deeper", false},
      {p + "/quenlow-export/..", false},
      {outside.str(), false},
      {outside.str() + "/quenlow-export", false},
      {(outside / "doc.md").string(), false},
      {"", false},
  };
  for (const auto& c : cases) {
    for (const char* cmd : {"export_scan_folder", "export_adopt_legacy_subfolder"}) {
      auto r = fx.call(cmd, {{"folder", c.folder}});
      EXPECT_EQ(r.ok(), c.admitted) << cmd << " " << c.folder;
    }
    // The same file goes to every folder in the table, so a folder wrongly admitted would leave an
    // `a.md` behind for the tree checks to find.
    auto r = commit(c.folder, Json::array({file("a.md", "x")}));
    ASSERT_EQ(r.ok(), c.admitted) << c.folder;
    if (!c.admitted) {
      EXPECT_EQ(r.error(), "Not a folder chosen for export: " + quenlow::quoted(c.folder));
    }
  }
  // Four commits succeed but reach only two places, because the spellings with a slash write the
  // same `a.md` again. That leaves two files and the one subfolder.
  EXPECT_EQ(tree(picked.path()),
            (std::vector<std::string>{"a.md", "quenlow-export", "quenlow-export/a.md"}));
  EXPECT_TRUE(tree(outside.path()).empty());
}

TEST_F(Exports, NeverWritesOrReadsThroughSymbolicLinks) {
  choose(picked.path());
  // The id is there to give a leak away: a scan that read through `linked.md` would answer
  // `outside-id` where null is expected.
  write_file(outside / "secret.md", "---\nquenlow-id: outside-id\n---\n");
  fs::create_directories(picked / "real");
  fs::create_symlink(outside.path(), picked / "escape");
  fs::create_symlink(outside / "secret.md", picked / "linked.md");

  // These cover a linked folder, a folder to be created below one, a link as the target itself,
  // and a link reached after `..`. The error repeats the path exactly as the caller gave it.
  for (const std::string rel :
       {"escape/a.md", "escape/sub/a.md", "linked.md", "real/../escape/a.md"}) {
    auto r = commit(picked.path(), Json::array({file(rel, "overwritten")}));
    ASSERT_FALSE(r.ok()) << rel;
    EXPECT_EQ(r.error(), "Unsafe export path: " + rel);
  }
  auto img = commit(picked.path(), Json::array(),
                    Json::array({image(std::string(64, 'a'), "png", "escape/x.png")}));
  EXPECT_TRUE(img.ok());  // not in the pool: counted missing, nothing written
  EXPECT_EQ(read_file(outside / "secret.md"), "---\nquenlow-id: outside-id\n---\n");
  EXPECT_EQ(tree(outside.path()), std::vector<std::string>{"secret.md"});

  // The scan lists the linked file (its name is taken) but reads no id through it, and does not
  // walk the linked folder.
  auto scan = fx.call("export_scan_folder", {{"folder", picked.str()}});
  ASSERT_TRUE(scan.ok()) << scan.error();
  EXPECT_EQ(scan.value(), Json::parse(R"([{"relPath":"linked.md","corvelId":null}])"));

  // A "quenlow-export" that is a link leads out of the chosen folder: refused both ways.
  fs::create_symlink(outside.path(), picked / "quenlow-export");
  // This path passes the check by name, being the admitted child of the picked folder, so the
  // refusal comes from looking at the disk. The message therefore differs from the one for a
  // folder that was never chosen.
  const std::string sub = (picked / "quenlow-export").string();
  auto w = commit(sub, Json::array({file("a.md", "x")}));
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error(), "Unsafe export folder: " + quenlow::quoted(sub));
  auto s = fx.call("export_scan_folder", {{"folder", sub}});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Unsafe export folder: " + quenlow::quoted(sub));
  // Still a single entry: neither the commit nor the scan through the linked folder created
  // anything there.
  EXPECT_EQ(tree(outside.path()), std::vector<std::string>{"secret.md"});
}

TEST_F(Exports, PathRule) {
  choose(picked.path());
  struct Case {
    std::string rel;
    const char* written;  // where it lands, or null when refused
  };
  // Refused are the empty path, an absolute one, any `..` segment and a path that names only the
  // folder itself. A `.` segment and a doubled slash are dropped, so `n//b.md` lands at `n/b.md`.
  // `..md` is an ordinary name, since only a whole segment of two dots counts.
  const std::vector<Case> cases = {
      {"", nullptr},          {"/etc/x.md", nullptr}, {"../x.md", nullptr},
      {"a/../b.md", nullptr}, {".", nullptr},         {"./", nullptr},
      {"./a.md", "a.md"},     {"n//b.md", "n/b.md"},  {"deep/er/c.md", "deep/er/c.md"},
      {"..md", "..md"},
  };
  for (const auto& c : cases) {
    // The path doubles as the contents, so reading the file back proves which entry of the table
    // wrote it.
    auto r = commit(picked.path(), Json::array({file(c.rel, c.rel)}));
    if (!c.written) {
      ASSERT_FALSE(r.ok()) << c.rel;
      EXPECT_EQ(r.error(), "Unsafe export path: " + c.rel);
    } else {
      ASSERT_TRUE(r.ok()) << c.rel << ": " << r.error();
      EXPECT_EQ(read_file(picked / c.written), c.rel);
    }
  }
  // Image paths follow the same rule.
  auto r = commit(picked.path(), Json::array(),
                  Json::array({image(std::string(64, 'a'), "png", "../x.png")}));
  // This image is not in the pool either, yet the commit fails: the form of the path is judged
  // even for an image that would only be counted missing.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Unsafe export path: ../x.png");
}

TEST_F(Exports, FilesAreReplacedWholeAndFailuresKeepWhatWasWritten) {
  choose(picked.path());
  write_file(picked / "a.md", "old");
  // Taken before the commit, to tell a replaced file from one rewritten in place.
  const auto before = inode_of(picked / "a.md");
  // A folder under the target's name makes the third write fail, with two files before it and one
  // after it in the list.
  fs::create_directories(picked / "dir.md");

  auto r = commit(picked.path(), Json::array({file("a.md", "new"), file("b.md", "second"),
                                              file("dir.md", "x"), file("never.md", "x")}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to write " + quenlow::quoted((picked / "dir.md").string()) +
                           ": Is a directory");
  // Replaced by a rename (a new file), not rewritten in place; no temporary file left behind.
  EXPECT_EQ(read_file(picked / "a.md"), "new");
  // The old file and its replacement exist side by side until the rename, so they cannot share an
  // inode number.
  EXPECT_NE(inode_of(picked / "a.md"), before);
  EXPECT_EQ(read_file(picked / "b.md"), "second");
  // `dir.md` is still the folder made above, and `never.md` is absent because the commit stops at
  // the first failure. The two files ahead of it are kept, not rolled back.
  EXPECT_EQ(tree(picked.path()), (std::vector<std::string>{"a.md", "b.md", "dir.md"}));

  // A chosen folder that has gone missing is created again with its parents.
  fs::remove_all(picked.path());
  // The permission given by the dialog is tied to the path and outlasts the folder's removal, so
  // no second pick is needed.
  auto again = commit(picked / "quenlow-export", Json::array({file("notes/x.md", "x")}));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), Json::parse(R"({"filesWritten":1,"imagesCopied":0,"imagesMissing":0})"));
  EXPECT_EQ(read_file(picked / "quenlow-export/notes/x.md"), "x");
}

TEST_F(Exports, ImagesComeFromThePoolOnce) {
  choose(picked.path());
  // The pool names an image by its hash, and that hash is what an export later asks for.
  auto put = images::image_put_plain(std::vector<std::uint8_t>{'P', 'N', 'G'}, "png");
  ASSERT_TRUE(put.ok());
  const std::string hash = put.value().hash;
  const std::string absent(64, 'b');
  // The pool has no image with this hash, but the export folder already holds a file at the target
  // path.
  write_file(picked / ("quenlow-export/attachments/" + absent + ".gif"), "already here");

  const fs::path out = picked / "quenlow-export";
  auto r = commit(out, Json::array({file("m.md", "![](./attachments/x)")}),
                  Json::array({image(hash, "png", "attachments/" + hash + ".png"),
                               image(absent, "gif", "attachments/" + absent + ".gif"),
                               image(absent, "jpg", "attachments/" + absent + ".jpg"),
                               image("not-a-hash", "png", "attachments/bad.png")}));
  ASSERT_TRUE(r.ok()) << r.error();
  // Copied counts the image taken from the pool and the `.gif` that was already at its target.
  // Missing counts the `.jpg`, which is in neither place, and the malformed hash, which does not
  // fail the commit.
  EXPECT_EQ(r.value(), Json::parse(R"({"filesWritten":1,"imagesCopied":2,"imagesMissing":2})"));
  EXPECT_EQ(read_file(out / ("attachments/" + hash + ".png")), "PNG");
  EXPECT_EQ(read_file(out / ("attachments/" + absent + ".gif")), "already here");
  EXPECT_FALSE(fs::exists(out / ("attachments/" + absent + ".jpg")));

  // A second export finds the copy and does not rewrite it.
  const auto copied = inode_of(out / ("attachments/" + hash + ".png"));
  auto again =
      commit(out, Json::array(), Json::array({image(hash, "png", "attachments/" + hash + ".png")}));
  ASSERT_TRUE(again.ok());
  // An image already in place counts as copied, so the number says how many are present and not
  // how many were written.
  EXPECT_EQ(again.value()["imagesCopied"], 1);
  EXPECT_EQ(inode_of(out / ("attachments/" + hash + ".png")), copied);
}

// Files go in place together at the end of a commit; a target written earlier in the same
// commit still counts as present for a later image, as it would on disk.
TEST_F(Exports, AnImageAtAPathTheCommitWroteIsLeftAlone) {
  choose(picked.path());
  auto put = images::image_put_plain(std::vector<std::uint8_t>{'P', 'N', 'G'}, "png");
  ASSERT_TRUE(put.ok());
  const std::string hash = put.value().hash;
  // `./attachments//a.png` comes down to `attachments/a.png`, the path of the file in this commit,
  // so the comparison has to use the cleaned path. The last two entries name one target twice.
  auto r = commit(picked.path(), Json::array({file("attachments/a.png", "a file")}),
                  Json::array({image(hash, "png", "./attachments//a.png"),
                               image(hash, "png", "attachments/b.png"),
                               image(hash, "png", "attachments/b.png")}));
  ASSERT_TRUE(r.ok()) << r.error();
  // All three count as copied: the first finds the file at its path, the second is taken from the
  // pool, and the third finds the second.
  EXPECT_EQ(r.value(), Json::parse(R"({"filesWritten":1,"imagesCopied":3,"imagesMissing":0})"));
  // The file's text wins over the image that asked for the same path.
  EXPECT_EQ(read_file(picked / "attachments/a.png"), "a file");
  EXPECT_EQ(read_file(picked / "attachments/b.png"), "PNG");
  EXPECT_EQ(tree(picked.path()),
            (std::vector<std::string>{"attachments", "attachments/a.png", "attachments/b.png"}));
}

TEST_F(Exports, LegacyFolderTakesTheCurrentNameOnlyWhenFree) {
  struct Case {
    const char* name;
    bool legacy_dir, legacy_file, current_dir, current_dangling_link;
    bool renamed;
  };
  const std::vector<Case> cases = {
      {"only the legacy folder", true, false, false, false, true},
      {"both folders", true, false, true, false, false},
      {"legacy name is a file", false, true, false, false, false},
      {"current name is a dangling link", true, false, false, true, false},
      {"neither", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Each case gets a new folder, which must be picked through the dialog again before the
    // command accepts it.
    TempDir root;
    choose(root.path());
    if (c.legacy_dir) write_file(root / "corvel-export/a.md", "legacy");
    if (c.legacy_file) write_file(root / "corvel-export", "file");
    if (c.current_dir) write_file(root / "quenlow-export/b.md", "current");
    // The target does not exist, so a check that follows links would take the name for free. The
    // link itself has to count as occupying it.
    if (c.current_dangling_link) fs::create_symlink(root / "nowhere", root / "quenlow-export");
    const auto before = tree(root.path());
    auto r = fx.call("export_adopt_legacy_subfolder", {{"folder", root.str()}});
    // Having nothing to rename is a success, and the null answer is the same in all five cases, so
    // a caller cannot tell from it whether a rename took place.
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r.value(), nullptr);
    if (c.renamed) {
      EXPECT_EQ(tree(root.path()),
                (std::vector<std::string>{"quenlow-export", "quenlow-export/a.md"}))
          << c.name;
    } else {
      EXPECT_EQ(tree(root.path()), before) << c.name;
    }
  }
}

TEST_F(Exports, ScanListsMarkdownFilesWithTheirIds) {
  choose(picked.path());
  const fs::path out = picked / "quenlow-export";
  // A folder that does not exist yet scans as empty and is no error, which lets the interface scan
  // before the first export.
  auto none = fx.call("export_scan_folder", {{"folder", out.string()}});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), Json::array());  // not there yet

  write_file(out / "idea.md", "---\nquenlow-id: m1\nname: Idea\n---\n# Idea\n");
  write_file(out / "notes/deep.md", "---\r\ncorvel-id: 'm2'\r\n---\r\n");
  write_file(out / ".hidden/h.md", "---\nquenlow-id: \"m3\"\n---\n");
  write_file(out / "attachments/skip.md", "---\nquenlow-id: m4\n---\n");
  write_file(out / "plain.md", "no front matter");
  write_file(out / "latin1.md", "---\nquenlow-id: m5\n---\n\xE9\n");
  write_file(out / "README.MD", "---\nquenlow-id: m6\n---\n");
  write_file(out / ".md", "---\nquenlow-id: m7\n---\n");
  // Opening a pipe for reading waits for a writer, so the scan has to check the file type before
  // it opens anything. The pipe is still listed, since its name is taken.
  ASSERT_EQ(::mkfifo((out / "pipe.md").c_str(), 0600), 0);  // never blocks the scan

  auto r = fx.call("export_scan_folder", {{"folder", out.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  std::map<std::string, Json> found;
  for (const auto& f : r.value()) found[f["relPath"]] = f["corvelId"];
  // Null stands for a listed file without a usable id: no front matter, text that is not UTF-8, or
  // no regular file. Left out altogether are the `attachments` folder, the upper-case `.MD` and
  // the bare `.md`; hidden folders are walked.
  const std::map<std::string, Json> expected = {
      {"idea.md", "m1"},     {"notes/deep.md", "m2"}, {".hidden/h.md", "m3"},
      {"plain.md", nullptr}, {"latin1.md", nullptr},  {"pipe.md", nullptr},
  };
  EXPECT_EQ(found, expected);
  // The map above folds duplicates together, so the size is compared as well to catch a path
  // listed twice.
  EXPECT_EQ(r.value().size(), expected.size());

  // Files the export was not given stay as they are (the interface lists orphans from the scan).
  ASSERT_TRUE(commit(out, Json::array({file("idea.md", "---\nquenlow-id: m1\n---\n")})).ok());
  EXPECT_EQ(read_file(out / "notes/deep.md"), "---\r\ncorvel-id: 'm2'\r\n---\r\n");

  // An unreadable folder fails the scan with its path.
  ASSERT_EQ(::chmod((out / "notes").c_str(), 0), 0);
  // Root reads a folder whatever its mode, so the refusal can be seen only as an ordinary user.
  // The mode is put back afterwards in both cases.
  if (::geteuid() != 0) {
    auto denied = fx.call("export_scan_folder", {{"folder", out.string()}});
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error(), "Failed to read " + quenlow::quoted((out / "notes").string()) +
                                  ": Permission denied");
  }
  ::chmod((out / "notes").c_str(), 0755);
}

TEST(FrontMatterId, Table) {
  struct Case {
    const char* text;
    std::optional<std::string> id;
  };
  // The first non-empty value under either key wins, in the order of the text: `c1` before `q1`,
  // while an empty or `""` value is passed over. The opening fence must be the very first line,
  // and the closing one may be missing. Spaces and nested quotes are stripped, so `"'both'"` gives
  // `both`.
  const std::vector<Case> cases = {
      {"---\nquenlow-id: abc\n---\n", "abc"},
      {"  ---  \n  quenlow-id:   abc  \n---", "abc"},
      {"---\nquenlow-id:\ncorvel-id: old\n---\n", "old"},
      {"---\nquenlow-id: \"\"\nquenlow-id: later\n---\n", "later"},
      {"---\nname: x\n---\nquenlow-id: after\n", std::nullopt},
      {"\n---\nquenlow-id: late-start\n---\n", std::nullopt},
      {"---\nquenlow-id: \"'both'\"\n---\n", "both"},
      {"---\ncorvel-id: c1\nquenlow-id: q1\n---\n", "c1"},
      {"---\nquenlow-id: unterminated", "unterminated"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(exports::front_matter_id(c.text), c.id) << c.text;
}

}  // namespace
