#include "mcp/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/runtime.h"

namespace quenlow::mcp {

namespace {

// Connections at once; past this, new ones wait in the queue rather than being refused.
constexpr std::size_t kMaxConnectionThreads = 1024;
constexpr int kIdleThreadMs = 10000;
// A head larger than this is not kept; its request then carries no usable credentials.
constexpr std::size_t kMaxHeadBytes = 256 * 1024;

// httplib's own pool has a fixed number of threads, so requests that wait for the interface
// would hold every one of them and stall the server. This one grows as connections arrive.
class GrowingQueue : public httplib::TaskQueue {
 public:
  explicit GrowingQueue(std::function<void()> on_accept_end)
      : pool_(std::make_unique<ThreadPool>(0, kMaxConnectionThreads, kIdleThreadMs)),
        on_accept_end_(std::move(on_accept_end)) {}
  void enqueue(std::function<void()> fn) override { pool_->post(std::move(fn)); }
  // Called by the library once its accept loop has ended; waits until every connection has.
  void shutdown() override {
    on_accept_end_();
    pool_.reset();
  }

 private:
  std::unique_ptr<ThreadPool> pool_;
  std::function<void()> on_accept_end_;
};

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

int ms_of(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// One accepted connection: a buffered socket stream that also keeps the bytes of the
// current request's head as they were received.
class Connection final : public httplib::Stream {
 public:
  Connection(int fd, int read_ms, int write_ms) : fd_(fd), read_ms_(read_ms), write_ms_(write_ms) {}

  bool is_readable() const override { return off_ < len_ || wait_for(fd_, POLLIN, read_ms_); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (off_ == len_) {
      if (!wait_for(fd_, POLLIN, read_ms_)) return -1;
      ssize_t n;
      do n = ::recv(fd_, buf_, sizeof buf_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      off_ = 0;
      len_ = static_cast<size_t>(n);
    }
    size_t k = std::min(size, len_ - off_);
    std::memcpy(ptr, buf_ + off_, k);
    off_ += k;
    if (recording_) {
      if (head_.size() + k <= kMaxHeadBytes)
        head_.append(ptr, k);
      else
        head_complete_ = false;
    }
    return static_cast<ssize_t>(k);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_for(fd_, POLLOUT, write_ms_)) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

  // Waits for the next request on a kept-alive connection, giving up when the server stops.
  bool wait_next(int timeout_ms, const std::atomic<socket_t>& listener) const {
    if (off_ < len_) return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (listener != INVALID_SOCKET) {
      if (wait_for(fd_, POLLIN, 50)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
  }

  void begin_request() {
    head_.clear();
    head_complete_ = true;
    recording_ = true;
    head_ready_.reset();
    close_ = false;
  }
  // The library has read the request line and headers, and nothing past them.
  void end_head() {
    recording_ = false;
    head_ready_.emplace(std::move(head_), head_complete_);
    head_.clear();
  }

  const RawHead* head() const { return head_ready_ ? &*head_ready_ : nullptr; }
  void request_close() { close_ = true; }
  bool close_requested() const { return close_; }

 private:
  template <class F>
  void address_of(F f, std::string& ip, int& port) const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (f(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text)) ip = text;
    port = ntohs(sa.sin_port);
  }

  int fd_;
  int read_ms_, write_ms_;
  char buf_[16 * 1024];
  size_t off_ = 0, len_ = 0;
  bool recording_ = false;
  std::string head_;
  bool head_complete_ = true;
  std::optional<RawHead> head_ready_;
  bool close_ = false;
};

// httplib hands handlers only the parsed request; the connection served on this thread
// carries the raw head.
thread_local Connection* tl_connection = nullptr;

}  // namespace

std::optional<std::string> RawHead::first(std::string_view name) const {
  if (!complete_) return std::nullopt;
  std::string_view rest(bytes_);
  bool request_line = true;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (request_line) {
      request_line = false;
      continue;
    }
    if (line.empty()) break;  // end of the head
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !iequals(line.substr(0, colon), name)) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    return std::string(value);
  }
  return std::nullopt;
}

LoopbackServer::LoopbackServer() {
  new_task_queue = [this] {
    auto queue = std::make_unique<GrowingQueue>([this] {
      std::lock_guard lock(fd_m_);
      accepting_ = false;
      accept_ended_.notify_all();
    });
    return static_cast<httplib::TaskQueue*>(queue.release());  // the library owns it
  };
}

LoopbackServer::~LoopbackServer() {
  // Bound but never served: the listener (or its placeholder) is still ours.
  std::lock_guard lock(fd_m_);
  if (fd_ >= 0 && !serving_ended_) ::close(fd_);
}

Status<std::string> LoopbackServer::bind_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Err(std::system_category().message(errno));
  // SO_REUSEADDR only (never SO_REUSEPORT): a port another program listens on stays refused,
  // while one left in TIME_WAIT by our own last server can be bound again at once.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    std::string text = std::system_category().message(errno);
    ::close(fd);
    return Err(std::move(text));
  }
  struct stat st {};
  ::fstat(fd, &st);
  std::lock_guard lock(fd_m_);
  fd_ = fd;
  inode_ = st.st_ino;
  svr_sock_ = fd;
  return ok();
}

void LoopbackServer::serve() {
  {
    std::lock_guard lock(fd_m_);
    if (fd_ < 0 || serving_ended_) return;
    accepting_ = true;
  }
  listen_after_bind();
  std::lock_guard lock(fd_m_);
  serving_ended_ = true;
  // When the library ended on an accept error it closed the listener itself; otherwise
  // close_listener() left a placeholder under the number, released here.
  svr_sock_ = INVALID_SOCKET;
  if (placeholder_) ::close(fd_);
  fd_ = -1;
}

void LoopbackServer::close_listener() {
  std::unique_lock lock(fd_m_);
  if (fd_ < 0 || serving_ended_) return;
  socket_t s = svr_sock_.exchange(INVALID_SOCKET);
  if (s == INVALID_SOCKET) return;
  // After an accept error the library closes the listener itself and the number may have
  // been reused: touch it only while it still is our socket.
  struct stat st {};
  if (::fstat(s, &st) != 0 || st.st_ino != inode_) return;
  // shutdown() wakes an accept() blocked on the listener. The listener is then replaced by
  // a placeholder under the same number, which frees the port now while keeping the number
  // from being reused under the accept loop until serve() returns.
  ::shutdown(s, SHUT_RDWR);
  int placeholder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (placeholder >= 0 && ::dup2(placeholder, s) >= 0) {
    placeholder_ = true;
  } else {
    ::close(s);
    fd_ = -1;  // nothing left for serve() to release
  }
  if (placeholder >= 0) ::close(placeholder);
  // An accept() still inside the kernel holds the listener until it returns; the port is
  // free only once the accept loop has ended.
  accept_ended_.wait_for(lock, std::chrono::seconds(2), [this] { return !accepting_; });
}

const RawHead* LoopbackServer::current_head() {
  return tl_connection ? tl_connection->head() : nullptr;
}

void LoopbackServer::close_after_answer() {
  if (tl_connection) tl_connection->request_close();
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
  // The library writes an answer's head and body separately: without this, Nagle's
  // algorithm holds the body back until the client's delayed acknowledgement.
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  bool ret = false;
  {
    Connection conn(sock, ms_of(read_timeout_sec_, read_timeout_usec_),
                    ms_of(write_timeout_sec_, write_timeout_usec_));
    int keep_alive_ms = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
      if (svr_sock_ == INVALID_SOCKET || !conn.wait_next(keep_alive_ms, svr_sock_)) break;
      bool connection_closed = false;
      conn.begin_request();
      tl_connection = &conn;
      ret = process_request(conn, left == 1, connection_closed,
                            [&conn](httplib::Request&) { conn.end_head(); });
      tl_connection = nullptr;
      if (!ret || connection_closed || conn.close_requested()) break;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  // Handlers draw random bytes, which gives this thread OpenSSL state. Freed now, while the
  // process lives: a pool thread that exits with it while OpenSSL's exit-time cleanup runs
  // frees it twice and brings the process down.
  OPENSSL_thread_stop();
  return ret;
}

}  // namespace quenlow::mcp
