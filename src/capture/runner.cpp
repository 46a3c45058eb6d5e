/*
 * Starts a child process, feeds it text and collects what it prints, all under one time limit.
 * run_program spawns the child on three pipes and leaves each output pipe to a detached thread
 * that fills a shared Stream, while the calling thread writes the input and then polls for the
 * exit. The readers must be running before the write starts, or a child that prints while it reads
 * could fill its output pipe and stall both sides.
 */
#include "capture/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/text.h"

extern char** environ;

namespace quenlow::capture {

namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int err) { return std::error_code(err, std::system_category()).message(); }

// Closes on scope exit unless released.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  // Resetting to -1 makes a second close harmless; otherwise the destructor could close a number
  // that another thread has since been given.
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// What one reader thread collects. Shared, so a reader left running after a failed run owns
// its half and ends by itself when the pipe closes.
struct Stream {
  // Guards done and bytes. over_cap is atomic instead, as the caller polls it without the lock
  // while the reader is still running.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::string bytes;
  std::atomic<bool> over_cap{false};
};

// Owns fd and closes it. Bytes gather in a local string and are published once at the end, so
// nothing partial is seen; a read error counts as the end of the stream.
void read_to_end(int fd, const std::shared_ptr<Stream>& s, std::size_t cap) {
  char buf[65536];
  std::string got;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the stream is drained and dropped, so the child never blocks on a full
    // pipe while the run is being ended.
    if (got.size() + static_cast<std::size_t>(n) > cap) {
      s->over_cap = true;
      continue;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::lock_guard lock(s->m);
  s->bytes = std::move(got);
  s->done = true;
  s->cv.notify_all();
}

bool wait_done(Stream& s, Clock::time_point deadline) {
  std::unique_lock lock(s.m);
  return s.cv.wait_until(lock, deadline, [&] { return s.done; });
}

// SIGKILL cannot be caught, so the blocking wait ends. Only the child itself is killed, not
// processes it started.
void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
}

std::string whole_seconds(std::chrono::nanoseconds t) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t).count());
}

std::string cap_text(std::size_t cap) {
  if (cap % (1024 * 1024) == 0) return std::to_string(cap / (1024 * 1024)) + " MiB";
  return std::to_string(cap) + " bytes";
}

}  // namespace

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    std::string text = "signal: " + std::to_string(sig);
    if (const char* abbrev = sigabbrev_np(sig)) text += std::string(" (SIG") + abbrev + ")";
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  return "unknown wait status " + std::to_string(status);
}

Result<std::string, std::string> run_program(const Program& program, const std::string& input,
                                             std::chrono::nanoseconds timeout,
                                             std::size_t output_cap) {
  // A write into a pipe whose reader is gone must come back as EPIPE, never end the host.
  static std::once_flag sigpipe_once;
  std::call_once(sigpipe_once, [] { ::signal(SIGPIPE, SIG_IGN); });
  const std::string& name = program.name;

  // Close-on-exec keeps the host's ends out of the child, which would never see end of input while
  // holding a write end of its own. The dup2 actions below give it descriptors 0 to 2 without that
  // flag.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return Err("Failed to spawn " + name + ": " + errno_text(errno));
  Fd in_r(in[0]), in_w(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0)
    return Err("Failed to spawn " + name + ": " + errno_text(errno));
  Fd out_r(out[0]), out_w(out[1]);
  if (::pipe2(err, O_CLOEXEC) != 0)
    return Err("Failed to spawn " + name + ": " + errno_text(errno));
  Fd err_r(err[0]), err_w(err[1]);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_r.fd, 0);
  posix_spawn_file_actions_adddup2(&fa, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&fa, err_w.fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The host ignores SIGPIPE and its threads may block signals; the child starts clean.
  sigset_t def, none;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_s;
  argv_s.push_back(program.path);
  argv_s.insert(argv_s.end(), program.args.begin(), program.args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_s, which must stay unchanged until the spawn returns.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.path.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Err("Failed to spawn " + name + ": " + errno_text(rc));
  // The host drops its copies of the child's ends: with a write end still open here the readers
  // would never reach end of file, and with in_r open a write to a dead child would not give
  // EPIPE.
  in_r.close();
  out_w.close();
  err_w.close();

  auto so = std::make_shared<Stream>();
  auto se = std::make_shared<Stream>();
  try {
    int fo = out_r.fd;
    std::thread([fo, so, output_cap] { read_to_end(fo, so, output_cap); }).detach();
    // Released only once the thread exists: if its constructor throws, Fd still closes the
    // descriptor.
    out_r.release();
    int fe = err_r.fd;
    std::thread([fe, se, output_cap] { read_to_end(fe, se, output_cap); }).detach();
    err_r.release();
  } catch (const std::system_error& e) {
    kill_and_reap(pid);
    return Err("Failed to start a reader thread for " + name + ": " + e.what());
  }

  // The time limit also bounds the write: a child that never reads its input cannot hold the
  // caller past it.
  const auto deadline = Clock::now() + timeout;
  auto timed_out = [&]() -> Result<std::string, std::string> {
    kill_and_reap(pid);
    return Err(name + " timed out after " + whole_seconds(timeout) + " seconds");
  };

  ::fcntl(in_w.fd, F_SETFL, ::fcntl(in_w.fd, F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  while (sent < input.size()) {
    ssize_t n = ::write(in_w.fd, input.data() + sent, input.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The pipe is full. Waiting in steps of at most 50 ms lets the deadline be checked even if the
    // child never reads.
    if (n < 0 && errno == EAGAIN) {
      if (Clock::now() >= deadline) return timed_out();
      pollfd p{in_w.fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
      continue;
    }
    // Saved before the cleanup calls can change errno. A child that closes its input early lands
    // here with EPIPE, whatever status it would have exited with.
    int e = errno;
    in_w.close();
    kill_and_reap(pid);
    return Err("Failed to write to " + name + " stdin: " + errno_text(e));
  }
  // Marks the end of input; a child that reads to the end would otherwise keep waiting.
  in_w.close();

  int status = 0;
  for (;;) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      int e = errno;
      kill_and_reap(pid);
      return Err("Failed to wait for " + name + ": " + errno_text(e));
    }
    // The exit is looked for before the cap and the deadline, so a child found to have ended is
    // not reported as timed out by this loop.
    if (w == pid) break;
    if (so->over_cap || se->over_cap) {
      kill_and_reap(pid);
      return Err(name + " printed more than " + cap_text(output_cap) + " of output");
    }
    if (Clock::now() >= deadline) return timed_out();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // A descendant that kept the pipes open must not hold the caller past the limit either; a
  // child that ended right at the limit still gets its last output read.
  const auto drained_by = std::max(deadline, Clock::now() + std::chrono::milliseconds(500));
  // With a 15 s limit, a child that ends after 2 s leaves the readers until 15 s, one that ends at
  // 14.9 s until 15.4 s. The child is already reaped, so there is nothing to kill.
  if (!wait_done(*so, drained_by) || !wait_done(*se, drained_by))
    return Err(name + " timed out after " + whole_seconds(timeout) + " seconds");
  // Checked again because the child may exit before the loop above sees the flag.
  if (so->over_cap || se->over_cap)
    return Err(name + " printed more than " + cap_text(output_cap) + " of output");
  // No lock is needed: after setting done the reader leaves bytes alone, and wait_done has taken
  // the same mutex since.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return text::lossy_utf8(so->bytes);
  std::string text = text::lossy_utf8(se->bytes);
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  // Standard output is dropped here. Status 3 with "boom" on standard error gives
  // "quenlow-automation exited with status exit status: 3: boom".
  return Err(name + " exited with status " + describe_wait_status(status) + ": " +
             text.substr(b, e - b));
}

std::string sibling_program(const std::string& name) {
  std::error_code ec;
  // The kernel's link to the running executable, so the result depends on neither the working
  // directory nor argv[0].
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return name;
  return (self.parent_path() / name).string();
}

Program automation_program(std::vector<std::string> args) {
  const char* over = std::getenv("QUENLOW_AUTOMATION");
  return Program{over && *over ? over : sibling_program("quenlow-automation"), std::move(args),
                 "quenlow-automation"};
}

Result<std::string, std::string> run_javascript(const std::string& script,
                                                std::chrono::nanoseconds timeout,
                                                std::vector<std::string> args) {
  return run_program(automation_program(std::move(args)), script, timeout);
}

}  // namespace quenlow::capture
