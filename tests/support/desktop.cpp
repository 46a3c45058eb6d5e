/*
 * Launches helper processes for GUI tests and points the environment at them. Children go through
 * spawn, which ties their life to the parent and can hand them a pipe as fd 3. start_server reads
 * one line from that pipe, and the two ensure functions turn the line into DISPLAY or
 * DBUS_SESSION_BUS_ADDRESS. These are process-wide variables, so the calls belong before GTK or
 * D-Bus reads them.
 */
#include "support/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace quenlow::test {

pid_t spawn(const std::vector<std::string>& args, int line_fd) {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal is armed only after the fork, so a parent that ended in between would go
    // unnoticed; a changed parent pid reveals that case.
    if (getppid() != parent) _exit(1);
    if (line_fd >= 0) dup2(line_fd, 3);  // the copy is not close-on-exec
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

std::string start_server(const std::vector<std::string>& args) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return {};
  pid_t pid = spawn(args, p[1]);
  // With the parent's write end closed, a child that dies before writing gives end of file, and
  // the loop below stops at once instead of waiting out the deadline.
  close(p[1]);
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{p[0], POLLIN, 0};
    // The one-second poll returns control regularly so that the 30-second deadline is checked even
    // when the server stays silent.
    if (poll(&fd, 1, 1000) <= 0) continue;
    if (read(p[0], &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  close(p[0]);
  return pid > 0 ? line : std::string();
}

bool ensure_display(const std::string& screen) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::string x = start_server(
        {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
    if (x.empty()) return false;
    setenv("DISPLAY", (":" + x).c_str(), 1);
  }
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  return true;
}

bool ensure_session_bus(bool own) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!own && bus && *bus) return true;
  std::string b = start_server({"dbus-daemon", "--session", "--nofork", "--print-address=3"});
  if (b.empty()) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", b.c_str(), 1);
  return true;
}

bool send_to_socket(const std::string& path, const std::string& message) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace quenlow::test
