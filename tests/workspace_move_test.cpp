// Moving a workspace, crashed at every step. The file-system calls that change what is on
// disk are interposed in this test binary: while armed they are recorded, and the one whose
// number is `crash_at` ends the process before it acts, as a crash at that point would.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <vector>

#include "support/app_home.h"
#include "workspace/commands.h"
#include "workspace/config.h"
#include "workspace/move.h"

using namespace quenlow;
namespace fs = std::filesystem;
using namespace quenlow::test;

namespace {

enum class Op { Write, Fsync, Rename, Unlink, Rmdir, Mkdir };

struct Step {
  Op op;
  std::string path;  // the file written or flushed, the name removed or made, a rename's target
  std::string from;  // a rename's source
};

bool armed = false;
long counted = 0;
long crash_at = 0;  // 0: never
std::vector<Step> trace;
constexpr int kCrashed = 86;

std::string path_of_fd(int fd) {
  if (fd == AT_FDCWD) return fs::current_path().string();
  char buf[4096];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

std::string path_at(int dirfd, const char* name) {
  if (name[0] == '/') return name;
  return (fs::path(path_of_fd(dirfd)) / name).string();
}

// Records one step; answers false (after ending the process) at the crash point.
void step(Op op, std::string path, std::string from = {}) {
  if (!armed) return;
  if (++counted == crash_at) ::_exit(kCrashed);
  trace.push_back({op, std::move(path), std::move(from)});
}

// Holds the next flush until released, so a test can look at the host while a move is halfway.
std::atomic<bool> hold_next_fsync{false};
std::mutex hold_m;
std::condition_variable hold_cv;
bool held = false, released = false;

void hold_if_asked() {
  if (!hold_next_fsync.exchange(false)) return;
  std::unique_lock lock(hold_m);
  held = true;
  hold_cv.notify_all();
  hold_cv.wait(lock, [] { return released; });
}

void release_hold() {
  std::lock_guard lock(hold_m);
  released = true;
  hold_cv.notify_all();
}

}  // namespace

extern "C" {
ssize_t write(int fd, const void* buf, size_t n) {
  if (armed) step(Op::Write, path_of_fd(fd));
  return ::syscall(SYS_write, fd, buf, n);
}
int fsync(int fd) {
  hold_if_asked();
  step(Op::Fsync, armed ? path_of_fd(fd) : "");
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
int renameat(int od, const char* o, int nd, const char* n) {
  if (armed) step(Op::Rename, path_at(nd, n), path_at(od, o));
  return static_cast<int>(::syscall(SYS_renameat, od, o, nd, n));
}
int rename(const char* o, const char* n) { return renameat(AT_FDCWD, o, AT_FDCWD, n); }
int unlinkat(int d, const char* p, int flags) {
  if (armed) step((flags & AT_REMOVEDIR) ? Op::Rmdir : Op::Unlink, path_at(d, p));
  return static_cast<int>(::syscall(SYS_unlinkat, d, p, flags));
}
int unlink(const char* p) { return unlinkat(AT_FDCWD, p, 0); }
int rmdir(const char* p) { return unlinkat(AT_FDCWD, p, AT_REMOVEDIR); }
int mkdirat(int d, const char* p, mode_t m) {
  if (armed) step(Op::Mkdir, path_at(d, p));
  return static_cast<int>(::syscall(SYS_mkdirat, d, p, m));
}
int mkdir(const char* p, mode_t m) { return mkdirat(AT_FDCWD, p, m); }
}

namespace {

const std::string kCover(3000, 'c');  // a cover, a few blocks of it
const std::string kHash1 = "ab" + std::string(62, '1');
const std::string kHash2 = "cd" + std::string(62, '2');
const std::string kSealed = std::string(64, 'e');

// The workspace's own files, relative to its folder, with their bytes.
const std::map<std::string, std::string> kWorkspace = {
    {"quenlow.db", "the database"},
    {"quenlow.db-wal", "its log"},
    {"images/ab/" + kHash1 + ".png", kCover},
    {"images/cd/" + kHash2 + ".jpg", "a second picture"},
    {"vault/" + kSealed + ".enc", "a hidden memo's sealed picture"},
};

class Move : public ::testing::Test {
 protected:
  void SetUp() override {
    from = fs::canonical(from_dir.path()).string();
    to = fs::canonical(to_dir.path()).string();
  }

  // A fresh workspace in `from`, with a file of the user's own beside it, and an empty `to`
  // holding one file of the user's.
  void lay_out() {
    for (const auto& dir : {from, to})
      for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    for (const auto& [rel, bytes] : kWorkspace) {
      fs::create_directories((fs::path(from) / rel).parent_path());
      write_file(fs::path(from) / rel, bytes);
    }
    write_file(fs::path(from) / "notes.txt", "the user's own");
    write_file(fs::path(to) / "readme.txt", "the user's too");
    ASSERT_TRUE(workspace::write_config({from, {"/other", from}, true}));
  }

  // The folder config.json names holds the whole workspace; the user's files are untouched.
  void expect_named_folder_whole() {
    const auto config = workspace::read_config();
    ASSERT_TRUE(config.active_path);
    const std::string named = *config.active_path;
    ASSERT_TRUE(named == from || named == to) << named;
    for (const auto& [rel, bytes] : kWorkspace) {
      const fs::path file = fs::path(named) / rel;
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(read_file(file), bytes) << file;
    }
    const std::vector<std::string> known = named == to ? std::vector<std::string>{"/other", to}
                                                       : std::vector<std::string>{"/other", from};
    EXPECT_EQ(config.known_paths, known);
    EXPECT_EQ(read_file(fs::path(from) / "notes.txt"), "the user's own");
    EXPECT_EQ(read_file(fs::path(to) / "readme.txt"), "the user's too");
  }

  Outcome run_armed(long at) {
    counted = 0;
    crash_at = at;
    trace.clear();
    armed = true;
    Outcome out = workspace::move_workspace(from, to);
    armed = false;
    return out;
  }

  AppHome home;
  TempDir from_dir, to_dir;
  std::string from, to;
};

bool under(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

TEST_F(Move, CarriesTheDatabaseAndTheImagePoolButNotTheUsersFiles) {
  lay_out();
  auto out = run_armed(0);
  ASSERT_TRUE(out.ok()) << out.error();
  expect_named_folder_whole();
  EXPECT_EQ(*workspace::read_config().active_path, to);
  // Only the user's own file is left where the workspace was, and nothing else came along.
  std::vector<std::string> left, arrived;
  for (const auto& e : fs::recursive_directory_iterator(from))
    left.push_back(e.path().lexically_relative(from));
  for (const auto& e : fs::recursive_directory_iterator(to))
    if (e.is_regular_file()) arrived.push_back(e.path().lexically_relative(to));
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
  std::sort(arrived.begin(), arrived.end());
  std::vector<std::string> expected{"readme.txt"};
  for (const auto& [rel, bytes] : kWorkspace) expected.push_back(rel);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(arrived, expected);
}

TEST_F(Move, EveryCopyIsOnDiskBeforeConfigNamesItAndTheSourceGoesOnlyAfter) {
  lay_out();
  ASSERT_TRUE(run_armed(0).ok());
  const std::string config = fs::weakly_canonical(workspace::config_file()).string();
  auto index_of = [&](auto pred) -> long {
    for (std::size_t i = 0; i < trace.size(); ++i)
      if (pred(trace[i])) return static_cast<long>(i);
    return -1;
  };
  auto flushed_between = [&](const std::string& path, long after, long before) {
    for (long i = after + 1; i < before; ++i)
      if (trace[i].op == Op::Fsync && trace[i].path == path) return true;
    return false;
  };
  const long named =
      index_of([&](const Step& s) { return s.op == Op::Rename && s.path == config; });
  ASSERT_GE(named, 0);

  for (const auto& [rel, bytes] : kWorkspace) {
    SCOPED_TRACE(rel);
    const std::string final_path = (fs::path(to) / rel).string();
    const long renamed =
        index_of([&](const Step& s) { return s.op == Op::Rename && s.path == final_path; });
    ASSERT_GE(renamed, 0) << "the copy never took its name";
    ASSERT_LT(renamed, named);
    const std::string temp = trace[renamed].from;
    long last_write = -1;
    for (long i = 0; i < renamed; ++i)
      if (trace[i].op == Op::Write && trace[i].path == temp) last_write = i;
    EXPECT_TRUE(flushed_between(temp, last_write, renamed)) << "file not flushed before its rename";
    EXPECT_TRUE(flushed_between(fs::path(final_path).parent_path().string(), renamed, named))
        << "folder not flushed before config.json names it";
  }
  for (long i = 0; i < named; ++i)
    if (trace[i].op == Op::Mkdir)
      EXPECT_TRUE(flushed_between(fs::path(trace[i].path).parent_path().string(), i, named))
          << "new folder " << trace[i].path << " not flushed into its parent";

  const long config_flushed = [&] {
    for (long i = named + 1; i < static_cast<long>(trace.size()); ++i)
      if (trace[i].op == Op::Fsync && trace[i].path == fs::path(config).parent_path().string())
        return i;
    return -1L;
  }();
  ASSERT_GT(config_flushed, named);
  for (long i = 0; i < static_cast<long>(trace.size()); ++i) {
    const Step& s = trace[i];
    if (s.op == Op::Unlink || s.op == Op::Rmdir) {
      EXPECT_FALSE(under(s.path, to)) << "removed at the target: " << s.path;
      if (under(s.path, from)) EXPECT_GT(i, config_flushed) << "source removed early: " << s.path;
    }
    if (s.op == Op::Write || s.op == Op::Rename || s.op == Op::Mkdir)
      EXPECT_FALSE(under(s.path, from)) << "the source was changed: " << s.path;
  }
}

TEST_F(Move, ACrashAtAnyStepLeavesConfigNamingAWholeWorkspace) {
  long steps = 0;
  for (long at = 1;; ++at) {
    SCOPED_TRACE("crash before step " + std::to_string(at));
    lay_out();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Outcome out = run_armed(at);
      ::_exit(out.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == kCrashed || code == 0) << "the move failed instead of crashing";
    expect_named_folder_whole();
    if (HasFatalFailure()) return;
    if (code == 0) break;  // past the last step: the move ran to its end
    steps = at;
  }
  // Every copy, flush, rename and removal was a crash point.
  EXPECT_GT(steps, static_cast<long>(3 * kWorkspace.size()));
}

TEST_F(Move, ACrashedMoveCanBeRunAgain) {
  // A crash while the database takes its name at the target leaves no workspace there, so
  // trying again is not refused as a move onto an existing one.
  for (long at = 1;; ++at) {
    lay_out();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(run_armed(at).ok() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WEXITSTATUS(status) == 0) break;
    if (workspace::read_config().active_path != from)
      continue;                                    // crashed after the move took effect
    if (workspace::holds_workspace(to)) continue;  // the copy was whole: the user may open it
    SCOPED_TRACE("again after a crash before step " + std::to_string(at));
    auto again = workspace::move_workspace(from, to);
    ASSERT_TRUE(again.ok()) << again.error();
    expect_named_folder_whole();
    EXPECT_EQ(*workspace::read_config().active_path, to);
  }
}

TEST_F(Move, AFailedCopyLeavesTheTargetAsItWasFound) {
  lay_out();
  // The cover cannot be written whole (a limit that holds for root too): the copy fails
  // partway, after folders were made at the target.
  Outcome out = [&] {
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    auto previous_signal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = previous;
    lower.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &lower);
    Outcome moved = workspace::move_workspace(from, to);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previous_signal);
    return moved;
  }();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "Failed to copy database: " + std::string(std::strerror(EFBIG)));
  std::vector<std::string> at_target;
  for (const auto& e : fs::recursive_directory_iterator(to))
    at_target.push_back(e.path().lexically_relative(to));
  EXPECT_EQ(at_target, std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(*workspace::read_config().active_path, from);
  expect_named_folder_whole();
}

TEST_F(Move, TheMoveRunsOffTheMainThread) {
  lay_out();
  test::HostFixture fx;
  workspace::register_commands(fx.host());
  hold_next_fsync = true;
  auto moved = std::async(std::launch::async, [&] {
    return fx.call("move_data_source", {{"fromFolder", from}, {"toFolder", to}});
  });
  {
    std::unique_lock lock(hold_m);
    ASSERT_TRUE(hold_cv.wait_for(lock, std::chrono::seconds(30), [] { return held; }));
  }
  // Halfway through the copy, the main thread still answers.
  auto answered = std::async(std::launch::async, [&] { return fx.call("get_data_source_config"); });
  const bool in_time = answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  release_hold();
  ASSERT_TRUE(in_time) << "the main thread waited for the move";
  EXPECT_EQ(answered.get().value()["activePath"], from);
  auto out = moved.get();
  ASSERT_TRUE(out.ok()) << out.error();
  expect_named_folder_whole();
  EXPECT_EQ(*workspace::read_config().active_path, to);
}
