/*
 * Exercises the workspace configuration file, the adoption of legacy names and the commands that
 * switch or move a workspace, using real files in temporary folders. The Config fixture supplies a
 * HOME of its own and helpers for config.json; Commands adds a host with the workspace commands
 * registered, which tests call by name with JSON arguments. Checks then read the disk, directly or
 * through read_config, so a command's answer and its lasting effect are compared separately. Cases
 * that depend on process-wide state run in a death-test child that starts afresh. Two scope-bound
 * helpers make writes fail for real, to show that a move undoes itself.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

#include "core/quote.h"
#include "workspace/commands.h"
#include "workspace/config.h"
#include "workspace/migrations.h"
#include "support/app_home.h"

using namespace quenlow;
namespace fs = std::filesystem;
using namespace quenlow::test;

namespace {

// Every test gets its own HOME; the identifier is fixed once per process.
class Config : public ::testing::Test {
 protected:
  // Spells out the default location instead of asking workspace::app_data_dir, so path tests have
  // an independent expectation. It does not follow XDG_DATA_HOME: while a test sets that to an
  // absolute path, this names a different folder from the one in use.
  fs::path app_dir() const { return home / ".local/share/com.quenlow.test"; }
  // Bypasses the serializer, so a test can store malformed text or a layout that write_config
  // would not produce.
  void write_config_text(const std::string& text) const {
    write_file(app_dir() / "config.json", text);
  }
  AppHome home;
};

class Commands : public Config {
 protected:
  // The hook only counts, which lets a test tell a completed switch (one call) from a failed one
  // (no further call).
  void SetUp() override {
    workspace::register_commands(fx.host(), [this] { ++switches; });
  }
  // HOME lives in the base class, so it is in place before the host is built and is removed only
  // after the host is gone.
  test::HostFixture fx;
  int switches = 0;  // calls of the hook start-up gives to lock the vault
};

}  // namespace

TEST_F(Config, AppDataFolderFollowsXdgDataHome) {
  EXPECT_EQ(workspace::app_data_dir(), app_dir());
  TempDir xdg;
  ::setenv("XDG_DATA_HOME", xdg.str().c_str(), 1);
  EXPECT_EQ(workspace::config_file(), xdg / "com.quenlow.test/config.json");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // A relative value counts as if the variable were not set, so the folder falls back to the one
  // under HOME.
  EXPECT_EQ(workspace::app_data_dir(), app_dir());
}

// A file is taken whole or not at all. With knownPaths of ["/a", 2] the valid activePath "/a" is
// dropped too and the result equals a default configuration, the same as for a missing file.
TEST_F(Config, ReadsValidAndRejectsInvalidFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file
    workspace::DataSourceConfig expected;
  };
  const workspace::DataSourceConfig none;
  std::vector<Case> cases = {
      {"missing file", std::nullopt, none},
      {"only activePath", R"({"activePath": "/a"})", {"/a", {}, false}},
      {"all keys, white space around",
       "  \n{\"activePath\":null,\"knownPaths\":[\"/a\",\"/b\"],\"onboardingCompleted\":true}\n ",
       {std::nullopt, {"/a", "/b"}, true}},
      {"extra key is ignored",
       R"({"activePath": "/a", "theme": {"x": [1]}, "onboardingCompleted": true})",
       {"/a", {}, true}},
      {"number for activePath", R"({"activePath": 5})", none},
      {"number inside knownPaths", R"({"activePath": "/a", "knownPaths": ["/a", 2]})", none},
      {"null onboardingCompleted", R"({"onboardingCompleted": null})", none},
      {"key given twice", R"({"activePath": "/a", "activePath": "/b"})", none},
      {"a key twice in a nested object is the library's affair",
       R"({"activePath": "/a", "theme": {"x": 1, "x": 2}})",
       {"/a", {}, false}},
      {"nested 100,000 deep",
       R"({"activePath": "/a", "theme": )" + std::string(100000, '[') + std::string(100000, ']') +
           "}",
       none},
      {"number out of range", R"({"activePath": "/a", "theme": 1e400})", none},
      {"not an object", R"(["/a"])", none},
      {"malformed", R"({"activePath": "/a",)", none},
      {"trailing garbage", R"({"activePath": "/a"} x)", none},
      {"empty file", "", none},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // Clears the previous case's file, so that a case without text really runs without one. The
    // error_code overload keeps a failed removal from throwing.
    fs::remove(workspace::config_file(), ec);
    if (c.text) write_config_text(*c.text);
    EXPECT_EQ(workspace::read_config(), c.expected) << c.name;
  }
}

TEST_F(Config, WritesExactLayoutAtomically) {
  ASSERT_TRUE(workspace::write_config({}));  // creates the missing folder
  EXPECT_EQ(
      read_file(workspace::config_file()),
      "{\n  \"activePath\": null,\n  \"knownPaths\": [],\n  \"onboardingCompleted\": false\n}");

  // Quotes and backslashes must be escaped while é stays as plain UTF-8: the path /w/"q"\é is
  // stored as /w/\"q\"\\é. The expected text also fixes the two-space indent and the absence of a
  // final newline.
  workspace::DataSourceConfig full{"/w/\"q\"\\é", {"/a", "/w/\"q\"\\é"}, true};
  ASSERT_TRUE(workspace::write_config(full));
  EXPECT_EQ(read_file(workspace::config_file()),
            "{\n  \"activePath\": \"/w/\\\"q\\\"\\\\é\",\n  \"knownPaths\": [\n    \"/a\",\n    "
            "\"/w/\\\"q\\\"\\\\é\"\n  ],\n"
            "  \"onboardingCompleted\": true\n}");
  // The round trip shows that reading undoes the escaping checked above.
  EXPECT_EQ(workspace::read_config(), full);
  // Nothing but config.json is left in the folder (the temporary file was renamed).
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(app_dir()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

// The third call makes "/a" active again but adds nothing: the list keeps the order of first use,
// "/a" then "/b", while activePath follows the latest call.
TEST_F(Config, SetActiveRecordsEachPathOnce) {
  workspace::set_active_data_source("/a");
  workspace::set_active_data_source("/b");
  workspace::set_active_data_source("/a");
  EXPECT_EQ(workspace::read_config(), (workspace::DataSourceConfig{"/a", {"/a", "/b"}, false}));
}

// In a URL a bare ? would begin the query and a bare % would read as an escape, cutting short or
// changing the path. So 100%?x=1 becomes 100%25%3Fx=1; the = needs no escape.
TEST_F(Config, ConnectionStringEscapesPercentAndQuestionMark) {
  EXPECT_EQ(workspace::connection_string("/data/ws"), "sqlite:/data/ws/quenlow.db");
  EXPECT_EQ(workspace::connection_string("/data/100%?x=1"), "sqlite:/data/100%25%3Fx=1/quenlow.db");
}

TEST_F(Config, AdoptsLegacyDbFileWithItsOwnCompanions) {
  TempDir ws;
  write_file(ws / "corvel.db", "db");
  write_file(ws / "corvel.db-wal", "old wal");
  write_file(ws / "corvel.db-shm", "shm");
  // Companions of the current name without their database are moved aside, never replayed.
  write_file(ws / "quenlow.db-wal", "stray wal");
  write_file(ws / "quenlow.db-journal", "stray journal");
  // Occupies the first name a stray log would be moved to, which forces the choice of another one.
  write_file(ws / "quenlow.db-wal.orphan", "an earlier stray");
  workspace::adopt_legacy_db_file(ws.path());
  EXPECT_EQ(read_file(ws / "quenlow.db"), "db");
  EXPECT_EQ(read_file(ws / "quenlow.db-wal"), "old wal");
  EXPECT_EQ(read_file(ws / "quenlow.db-shm"), "shm");
  EXPECT_FALSE(fs::exists(ws / "quenlow.db-journal"));
  EXPECT_EQ(read_file(ws / "quenlow.db-wal.orphan"), "an earlier stray");
  // The stray log has to leave quenlow.db-wal before the legacy log can take that name. As .orphan
  // is taken it goes to .orphan-2, and the earlier stray is not overwritten; the journal's own
  // .orphan name was free.
  EXPECT_EQ(read_file(ws / "quenlow.db-wal.orphan-2"), "stray wal");
  EXPECT_EQ(read_file(ws / "quenlow.db-journal.orphan"), "stray journal");
  for (const char* gone : {"corvel.db", "corvel.db-wal", "corvel.db-shm"})
    EXPECT_FALSE(fs::exists(ws / gone)) << gone;

  // With both databases present the current one wins and the legacy files stay as they are.
  // Renaming just the legacy log would attach it to a database it does not belong to.
  TempDir both;
  write_file(both / "corvel.db", "legacy");
  write_file(both / "corvel.db-wal", "legacy wal");
  write_file(both / "quenlow.db", "current");
  workspace::adopt_legacy_db_file(both.path());
  EXPECT_EQ(read_file(both / "corvel.db"), "legacy");
  EXPECT_EQ(read_file(both / "corvel.db-wal"), "legacy wal");
  EXPECT_FALSE(fs::exists(both / "quenlow.db-wal"));
}

TEST_F(Config, StartupAdoptsTheAppDataFolderHoldingADatabase) {
  // No database: nothing changes, no file is written.
  EXPECT_FALSE(workspace::adopt_legacy_database());
  EXPECT_FALSE(fs::exists(workspace::config_file()));

  // Both files present: the folder is adopted once.
  write_file(app_dir() / "quenlow.db", "");
  write_file(app_dir() / "corvel.db", "");
  EXPECT_TRUE(workspace::adopt_legacy_database());
  EXPECT_EQ(workspace::read_config(),
            (workspace::DataSourceConfig{app_dir().string(), {app_dir().string()}, false}));

  // Already listed among the known folders: set active, list not extended, file rewritten.
  write_config_text("{\"knownPaths\":[\"/x\",\"" + app_dir().string() +
                    "\"],\"onboardingCompleted\":true}");
  EXPECT_TRUE(workspace::adopt_legacy_database());
  // The existing order and the onboarding flag survive: "/x" stays first and the adopted folder is
  // not moved or repeated.
  workspace::DataSourceConfig expected{app_dir().string(), {"/x", app_dir().string()}, true};
  // Comparing bytes rather than parsed values proves the rewrite, since the text stored above was
  // compact and lacked activePath.
  EXPECT_EQ(read_file(workspace::config_file()), workspace::serialize(expected));

  // An active workspace is left as it is.
  workspace::write_config({"/elsewhere", {}, false});
  // The result is true although the configuration keeps its active path, so it cannot be read as a
  // sign that something was changed.
  EXPECT_TRUE(workspace::adopt_legacy_database());
  EXPECT_EQ(workspace::read_config().active_path, "/elsewhere");
}

// Adoption of a legacy identifier's config.json runs once per process with that process's
// identifier, so each case runs in a fresh child process.
TEST(LegacyConfigAdoption, PerIdentifier) {
  // This style runs the test program again for each child instead of only forking, so
  // once-per-process state is fresh. The child repeats the set-up before its EXPECT_EXIT, which
  // therefore has to be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* identifier;
    bool current_exists;
    const char* expected_active;  // activePath read afterwards
    const char* expected_line;    // regex on standard error
  };
  // Each identifier maps to its own legacy one: the .dev build must not pick up the other's file,
  // an existing configuration wins silently, and .devx shows that a mere common prefix is no
  // match.
  std::vector<Case> cases = {
      {"com.quenlow.app", false, "/from-prod",
       "\\[config\\] adopted app data from legacy identifier com\\.corvel\\.app\n"},
      {"com.quenlow.app.dev", false, "/from-dev", "legacy identifier com\\.corvel\\.app\\.dev"},
      {"com.quenlow.app", true, "/current", "^$"},
      {"com.quenlow.app.devx", false, "", "^$"},
  };
  for (const auto& c : cases) {
    // Both legacy files exist in every case, so reading the wrong one shows up as a wrong
    // activePath.
    TempDir home;
    write_file(home / ".local/share/com.corvel.app/config.json", R"({"activePath": "/from-prod"})");
    write_file(home / ".local/share/com.corvel.app.dev/config.json",
               R"({"activePath": "/from-dev"})");
    if (c.current_exists)
      write_file(home / ".local/share" / c.identifier / "config.json",
                 R"({"activePath": "/current"})");
    ::setenv("HOME", home.str().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    // An EXPECT failing inside the child would not count in the parent, so the comparison travels
    // as the exit code, 0 for a match. The pattern "^$" demands that standard error stay empty.
    EXPECT_EXIT(
        {
          workspace::init(c.identifier);
          workspace::adopt_legacy_config();
          auto active = workspace::read_config().active_path.value_or("");
          std::exit(active == c.expected_active ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), c.expected_line)
        << c.identifier;
  }
}

TEST(LegacyConfigAdoption, OtherIdentifiersNeverReadHome) {
  // An identifier without a legacy counterpart must return before the home folder is looked up, so
  // the unset HOME does no harm here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        workspace::init("org.example.other");
        workspace::adopt_legacy_config();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  // The counterpart with a known identifier does need HOME and exits with 101. It shows that the
  // child above succeeded by skipping the lookup, not because a missing HOME is tolerated.
  EXPECT_EXIT(
      {
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        workspace::init("com.quenlow.app");
        workspace::adopt_legacy_config();
        std::exit(0);
      },
      ::testing::ExitedWithCode(101), "HOME environment variable not set");
}

TEST(ConfigAccess, BeforeInitIsFatal) {
  // Other tests in this process may already have set the identifier, and a plain fork would
  // inherit it; the newly started child runs this test alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(workspace::read_config(), ::testing::ExitedWithCode(101),
              "workspace::init must be called before any config access");
}

TEST_F(Commands, ReadAndChangeTheConfiguration) {
  // No file exists yet, so the command has to answer with the defaults, including an explicit null
  // for activePath.
  EXPECT_EQ(fx.call("get_data_source_config").value(),
            Json::parse(R"({"activePath": null, "knownPaths": [], "onboardingCompleted": false})"));
  EXPECT_TRUE(fx.call("get_db_connection_string").value().is_null());
  EXPECT_EQ(fx.call("get_onboarding_completed").value(), false);

  ASSERT_TRUE(fx.call("set_active_data_source", {{"path", "/w/a"}}).ok());
  ASSERT_TRUE(fx.call("set_active_data_source", {{"path", "/w/b"}}).ok());
  ASSERT_TRUE(fx.call("set_onboarding_completed").ok());
  // The connection string follows the path set last, "/w/b", not the first known one.
  EXPECT_EQ(fx.call("get_db_connection_string").value(), "sqlite:/w/b/quenlow.db");
  EXPECT_EQ(fx.call("get_onboarding_completed").value(), true);

  // Removing another path keeps the active one; removing the active one clears it.
  ASSERT_TRUE(fx.call("remove_known_data_source", {{"path", "/w/a"}}).ok());
  EXPECT_EQ(workspace::read_config(), (workspace::DataSourceConfig{"/w/b", {"/w/b"}, true}));
  ASSERT_TRUE(fx.call("remove_known_data_source", {{"path", "/w/b"}}).ok());
  // Clearing the last path leaves onboardingCompleted alone; it does not depend on a workspace
  // being known.
  EXPECT_EQ(workspace::read_config(), (workspace::DataSourceConfig{std::nullopt, {}, true}));

  EXPECT_EQ(fx.call("set_active_data_source").error(),
            "invalid args `path` for command `set_active_data_source`: command "
            "set_active_data_source missing required key path");
}

// Only the presence of a file under either name counts: both are zero bytes long, so the content
// cannot matter.
TEST_F(Commands, ChecksForEitherDatabaseName) {
  TempDir empty, legacy, current;
  write_file(legacy / "corvel.db", "");
  write_file(current / "quenlow.db", "");
  EXPECT_EQ(fx.call("check_db_exists_at_path", {{"path", empty.str()}}).value(), false);
  EXPECT_EQ(fx.call("check_db_exists_at_path", {{"path", legacy.str()}}).value(), true);
  EXPECT_EQ(fx.call("check_db_exists_at_path", {{"path", current.str()}}).value(), true);
}

TEST_F(Commands, TellsAnEmptyFolderFromOneWithFiles) {
  TempDir empty, with_file, with_hidden, with_folder;
  write_file(with_file / "taxes.pdf", "%PDF");
  write_file(with_hidden / ".directory", "[Desktop Entry]");
  fs::create_directory(with_folder / "photos");
  struct Case {
    std::string path;
    bool empty;
  };
  // Hidden files and subfolders count as content, so a folder that merely looks empty is reported
  // as not empty. A path that does not exist counts as empty rather than as an error.
  for (const auto& c : std::vector<Case>{{empty.str(), true},
                                         {with_file.str(), false},
                                         {with_hidden.str(), false},
                                         {with_folder.str(), false},
                                         {(empty / "missing").string(), true}}) {
    auto out = fx.call("check_folder_empty", {{"path", c.path}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out.value(), c.empty) << c.path;
  }
}

TEST_F(Commands, MoveCopiesDatabaseWithCompanionsThenRemovesSources) {
  TempDir from, to;
  write_file(from / "corvel.db", "db bytes");       // adopted first
  write_file(from / "corvel.db-wal", "wal bytes");  // travels with its database
  write_file(to / "quenlow.db-shm", "stale");       // an orphan at the target
  // The "/other" entry and the set flag are there to show that the move replaces the source path
  // at its place in the list and keeps everything else.
  workspace::write_config({from.str(), {"/other", from.str()}, true});

  auto out = fx.call("move_data_source", {{"fromFolder", from.str()}, {"toFolder", to.str()}});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(out.value().is_null());
  EXPECT_EQ(read_file(to / "quenlow.db"), "db bytes");
  EXPECT_EQ(read_file(to / "quenlow.db-wal"), "wal bytes");
  // A leftover -shm file describes some other database's log, so it must not sit beside the
  // database that has just arrived.
  EXPECT_FALSE(fs::exists(to / "quenlow.db-shm"));
  // An empty source proves that the log went too, and that neither the legacy nor the current name
  // is left.
  EXPECT_TRUE(fs::is_empty(from.path()));
  EXPECT_EQ(workspace::read_config(),
            (workspace::DataSourceConfig{to.str(), {"/other", to.str()}, true}));
}

TEST_F(Commands, MoveRefusals) {
  TempDir from, empty, has_current, has_legacy;
  write_file(from / "quenlow.db", "db");
  write_file(has_current / "quenlow.db", "");
  write_file(has_legacy / "corvel.db", "");
  workspace::write_config({from.str(), {from.str()}, false});
  const std::string before = read_file(workspace::config_file());

  struct Case {
    std::string from, to, message;
  };
  // The first pair breaks two rules at once and fixes their order: the missing source is reported
  // before the occupied target. The message names quenlow.db even where only corvel.db exists, and
  // moving a folder onto itself is refused because its own database occupies the target.
  std::vector<Case> cases = {
      {empty.str(), has_current.str(), "No database found at " + empty.str() + "/quenlow.db"},
      {from.str(), has_current.str(),
       "A database already exists at " + has_current.str() +
           "/quenlow.db. Choose an empty folder."},
      {from.str(), has_legacy.str(),
       "A database already exists at " + has_legacy.str() + "/quenlow.db. Choose an empty folder."},
      {from.str(), from.str(),
       "A database already exists at " + from.str() + "/quenlow.db. Choose an empty folder."},
  };
  for (const auto& c : cases) {
    auto out = fx.call("move_data_source", {{"fromFolder", c.from}, {"toFolder", c.to}});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), c.message);
  }
  // A refusal has to come before any change, so both the configuration and the source are compared
  // with their earlier content.
  EXPECT_EQ(read_file(workspace::config_file()), before);
  EXPECT_EQ(read_file(from / "quenlow.db"), "db");
}

TEST_F(Commands, FailedMoveCopyLeavesNothingAtTheTarget) {
  TempDir from, to;
  write_file(from / "quenlow.db", "db");
  fs::create_directory(from / "quenlow.db-wal");  // copying it fails after the database was copied
  workspace::write_config({from.str(), {from.str()}, false});
  const std::string before = read_file(workspace::config_file());

  auto out = fx.call("move_data_source", {{"fromFolder", from.str()}, {"toFolder", to.str()}});
  ASSERT_FALSE(out.ok());
  // Only the start of the message is compared, since the rest depends on the reason the copy
  // failed.
  EXPECT_EQ(out.error().get<std::string>().rfind("Failed to copy database: ", 0), 0u)
      << out.error();
  // The database had already been copied when its log failed, so that copy must be removed again.
  // Left behind, it would make a second attempt fail with "A database already exists".
  EXPECT_TRUE(fs::is_empty(to.path()));
  EXPECT_EQ(read_file(from / "quenlow.db"), "db");
  EXPECT_EQ(read_file(workspace::config_file()), before);
}

namespace {

// A tmpfs of a few KiB mounted over a folder for one test, unmounted when it goes.
class SmallFilesystem {
 public:
  // Mounting needs privileges a test run may lack. A refusal is therefore recorded with its errno
  // text instead of thrown, and the caller decides whether to skip.
  explicit SmallFilesystem(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  // A lazy unmount succeeds even while a file there is still open. The flag keeps it from touching
  // a folder that was never mounted on.
  ~SmallFilesystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // Takes every block that is left.
  void fill() const {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // The stream buffers, so a full disk may show only at the flush; the loop ends at the first
    // write or flush that fails. At most sixteen blocks of 4,096 bytes fit in 64 KiB, and the file
    // stays to hold them.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string error_;
};

// Writes that would take a file past `bytes` fail with EFBIG while it lives: a failure that
// holds for root too, where the mode of a folder would not.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // By default SIGXFSZ ends the process. It has to be ignored before the limit drops, so that an
    // oversized write returns EFBIG instead.
    previous_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  // The limit is restored before the signal handler; the other way round, a write in between could
  // kill the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_{};
  sighandler_t previous_signal_ = SIG_DFL;
};

}  // namespace

TEST_F(Commands, MoveWhoseConfigCannotBeWrittenKeepsTheSource) {
  // The database and its log are copied; config.json, a few hundred bytes, cannot be written.
  enum class Way { FullDisk, FileSizeLimit };
  // Both ways must give the same outcome, apart from the error text. The second needs no
  // privileges and so covers systems where the first is skipped.
  for (Way way : {Way::FullDisk, Way::FileSizeLimit}) {
    SCOPED_TRACE(way == Way::FullDisk ? "full disk" : "file size limit");
    TempDir from, to, data;
    ::setenv("XDG_DATA_HOME", data.str().c_str(), 1);
    // Declared after the temporary folder it is mounted in, so it is destroyed first and the
    // folder is unmounted before its removal.
    std::optional<SmallFilesystem> full;
    if (way == Way::FullDisk) {
      // Only the configuration folder is small. The move's target lies outside it, so copying the
      // database succeeds and the failure falls on config.json.
      full.emplace(workspace::app_data_dir());
      if (!full->mounted()) {
        // The size limit below still fails the write for real.
        std::cerr << "full-disk case not run: mounting a tmpfs was refused (" << full->error()
                  << ")\n";
        continue;
      }
    }
    write_file(from / "quenlow.db", "db bytes");
    write_file(from / "quenlow.db-wal", "wal bytes");
    const std::string from_path = from.str();
    // Has to come before the disk is filled, or this first write would fail as well. The second
    // known path also makes the file longer.
    ASSERT_TRUE(workspace::write_config({from_path, {from_path, from_path + "-earlier"}, true}));
    const std::string before = read_file(workspace::config_file());
    // Guards the premise of the size limit: the 8-byte database and 9-byte log fit within 64
    // bytes, while the configuration must not.
    ASSERT_GT(before.size(), 64u);

    // The limit applies to the whole process, test output sent to a file included, so it lives
    // only inside this lambda and is lifted before any check runs.
    Outcome out = [&] {
      if (full) {
        full->fill();
        return fx.call("move_data_source", {{"fromFolder", from.str()}, {"toFolder", to.str()}});
      }
      FileSizeLimit limit(64);
      return fx.call("move_data_source", {{"fromFolder", from.str()}, {"toFolder", to.str()}});
    }();
    ASSERT_FALSE(out.ok());
    const int expected = way == Way::FullDisk ? ENOSPC : EFBIG;
    EXPECT_EQ(out.error(), "Failed to write config file: " + std::string(std::strerror(expected)));
    // The configuration still names the source, and the source is whole; the copy is gone.
    EXPECT_EQ(read_file(workspace::config_file()), before);
    // This holds only if the sources are deleted after the configuration has been written;
    // deleting them earlier would lose the data that config.json still points to.
    EXPECT_EQ(read_file(from / "quenlow.db"), "db bytes");
    EXPECT_EQ(read_file(from / "quenlow.db-wal"), "wal bytes");
    EXPECT_TRUE(fs::is_empty(to.path()));
    EXPECT_EQ(workspace::read_config().active_path, from_path);
  }
}

TEST_F(Commands, WorkspacePathsMustBeAbsolute) {
  TempDir from;
  write_file(from / "quenlow.db", "db");
  // Stored directly, without going through the commands, because those refuse the two relative
  // entries.
  workspace::write_config({from.str(), {from.str(), "", "notes"}, false});
  const std::string before = read_file(workspace::config_file());
  // Relative paths would resolve against the working folder: make it one we can watch.
  TempDir work;
  struct InFolder {
    // Initialised before the constructor body runs, so it holds the folder from before the change.
    // As in_work is declared after work, the old folder is restored before the temporary one is
    // removed.
    fs::path previous = fs::current_path();
    explicit InFolder(const fs::path& p) { fs::current_path(p); }
    ~InFolder() { fs::current_path(previous); }
  } in_work(work.path());

  struct Case {
    std::string cmd;
    Json args;
    std::string path;
  };
  // Covers both ends of a move as well as the two ways to activate a path. The path "./notes/../x"
  // must come back in the message as it was given, not normalised.
  std::vector<Case> cases = {
      {"switch_workspace", {{"path", ""}}, ""},
      {"switch_workspace", {{"path", "notes"}}, "notes"},
      {"switch_workspace", {{"path", "./notes/../x"}}, "./notes/../x"},
      {"set_active_data_source", {{"path", "notes"}}, "notes"},
      {"move_data_source", {{"fromFolder", from.str()}, {"toFolder", "moved"}}, "moved"},
      {"move_data_source", {{"fromFolder", "notes"}, {"toFolder", from.str() + "-new"}}, "notes"},
  };
  for (const auto& c : cases) {
    auto out = fx.call(c.cmd, c.args);
    ASSERT_FALSE(out.ok()) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(out.error(), "Workspace path must be absolute: " + quenlow::quoted(c.path)) << c.cmd;
  }
  // The migration entry point refuses relative paths by itself, so callers that do not go through
  // a command are covered too.
  auto migrated = migrations::ensure_migrated("notes");
  ASSERT_FALSE(migrated.ok());
  EXPECT_EQ(migrated.error(), "Workspace path must be absolute: \"notes\"");
  // Nothing was made in the working folder and nothing changed.
  EXPECT_TRUE(fs::is_empty(work.path()));
  EXPECT_EQ(read_file(workspace::config_file()), before);
  EXPECT_EQ(read_file(from / "quenlow.db"), "db");

  // Entries the fault wrote earlier can still be removed.
  for (const char* path : {"", "notes"})
    ASSERT_TRUE(fx.call("remove_known_data_source", {{"path", path}}).ok());
  EXPECT_EQ(workspace::read_config().known_paths, std::vector<std::string>{from.str()});
}

TEST_F(Commands, SwitchMigratesActivatesLocksAndReloadsCapture) {
  // The window is created on the main thread, and the log is cleared afterwards so that what it
  // holds later comes from the switch.
  fx.on_main([&] {
    platform::WindowSpec capture;
    capture.label = "capture";
    ASSERT_TRUE(fx.platform().windows().create(capture).ok());
    fx.platform().clear_log();
  });
  TempDir ws;
  auto out = fx.call("switch_workspace", {{"path", ws.str()}});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(fs::exists(ws / "quenlow.db"));
  EXPECT_EQ(workspace::read_config(), (workspace::DataSourceConfig{ws.str(), {ws.str()}, false}));
  EXPECT_EQ(switches, 1);
  fx.on_main([] {});  // the reload was posted to the main thread
  // Stays false if no reload of the capture window was logged, and also if the last one ran on
  // another thread.
  bool reloaded = false;
  for (const auto& e : fx.platform().log())
    if (e.value("call", "") == "window.reload" && e.value("label", "") == "capture")
      reloaded = e["thread"] == "main";
  EXPECT_TRUE(reloaded);

  // A failed migration changes nothing.
  auto failed = fx.call("switch_workspace", {{"path", (ws / "missing/deeper").string()}});
  ASSERT_FALSE(failed.ok());
  // The parent folder "missing" does not exist and is not created, so SQLite cannot open the file;
  // its own message follows the prefix.
  EXPECT_EQ(failed.error(), "Failed to create database: unable to open database file");
  EXPECT_EQ(workspace::read_config().active_path, ws.str());
  // Still 1 from the first switch: a failed one must not lock the vault of the workspace that
  // stays active.
  EXPECT_EQ(switches, 1);
}
