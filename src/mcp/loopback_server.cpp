#include "mcp/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quenlow::mcp {

namespace {

using Clock = std::chrono::steady_clock;

// Requests being served at once; past this, requests that have arrived wait in the queue
// rather than being refused.
constexpr std::size_t kMaxConnectionThreads = 1024;
constexpr int kIdleThreadMs = 10000;
// A head larger than this is not kept; its request then carries no usable credentials.
constexpr std::size_t kMaxHeadBytes = 256 * 1024;
// Room for chunk framing around a body at its limit before the waiter stops buffering.
constexpr std::size_t kFramingSlack = 64 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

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

std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// The lines the HTTP reader counts end in CRLF; it skips any other.
struct LineScan {
  std::string_view bytes;
  std::size_t pos;
  // The next line without its line end; nothing when its end has not arrived.
  std::optional<std::string_view> next(bool& crlf) {
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes.substr(pos, nl - pos);
    pos = nl + 1;
    crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    return line;
  }
};

std::optional<std::uint64_t> number(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                : -1;
    if (d < 0) return std::nullopt;
    n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return n;
}

}  // namespace

// One accepted connection: a buffered socket stream that keeps the bytes of the current
// request's head as they were received. Bytes arrive either through the waiter, which
// buffers a request whole before any thread serves it, or through read() on the serving
// thread, which never waits past the request's deadline.
class Connection final : public httplib::Stream {
 public:
  Connection(int fd, int read_ms, int write_ms, std::size_t keep_alive_left)
      : fd_(fd), read_ms_(read_ms), write_ms_(write_ms), left_(keep_alive_left) {}
  ~Connection() override {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }

  bool is_readable() const override {
    return off_ < in_.size() || wait_for(fd_, POLLIN, wait_ms());
  }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (off_ == in_.size()) {
      int ms = wait_ms();
      if (ms <= 0 || !wait_for(fd_, POLLIN, ms)) {
        if (Clock::now() >= deadline_) expired_ = true;
        return -1;
      }
      char scratch[16 * 1024];
      ssize_t n = take(scratch, sizeof scratch);
      if (n <= 0) return n == 0 ? 0 : -1;
    }
    size_t k = std::min(size, in_.size() - off_);
    std::memcpy(ptr, in_.data() + off_, k);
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
    // A request dropped for its deadline gets no answer.
    if (expired_) return -1;
    // The waiter has told the client to send its body already.
    if (continue_sent_ && std::string_view(ptr, size) == kContinue) {
      continue_sent_ = false;
      return static_cast<ssize_t>(size);
    }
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

  // Reads what the socket holds into `scratch` and keeps it, without waiting: the count,
  // 0 when the client has closed, -1 when nothing is there, -2 on an error.
  ssize_t take(char* scratch, std::size_t size) {
    ssize_t n;
    do n = ::recv(fd_, scratch, size, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    if (off_ == in_.size()) {
      in_.clear();
      off_ = 0;
    } else if (off_ > 64 * 1024) {
      in_.erase(0, off_);
      off_ = 0;
    }
    in_.append(scratch, static_cast<std::size_t>(n));
    return n;
  }
  std::string_view unread() const { return std::string_view(in_).substr(off_); }

  void set_deadline(Clock::time_point at) { deadline_ = at; }
  Clock::time_point deadline() const { return deadline_; }
  bool expired() const { return expired_; }
  // Tells a client that waits before sending its body to go on.
  void send_continue() {
    if (continue_sent_) return;
    ::send(fd_, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    continue_sent_ = true;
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
  void end_request() {
    continue_sent_ = false;
    if (left_ > 0) --left_;
  }

  const RawHead* head() const { return head_ready_ ? &*head_ready_ : nullptr; }
  void request_close() { close_ = true; }
  bool close_requested() const { return close_; }
  std::size_t requests_left() const { return left_; }

 private:
  int wait_ms() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, read_ms_));
  }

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
  std::size_t left_;
  std::string in_;
  std::size_t off_ = 0;
  Clock::time_point deadline_ = Clock::now();
  bool expired_ = false;
  bool continue_sent_ = false;
  bool recording_ = false;
  std::string head_;
  bool head_complete_ = true;
  std::optional<RawHead> head_ready_;
  bool close_ = false;
};

namespace {

// httplib hands handlers only the parsed request; the connection served on this thread
// carries the raw head.
thread_local Connection* tl_connection = nullptr;

// The library's accept loop hands each accepted socket to its task queue. This one passes
// it straight on to the waiter: no thread is taken before a request has arrived.
class AcceptQueue : public httplib::TaskQueue {
 public:
  explicit AcceptQueue(std::function<void()> on_accept_end)
      : on_accept_end_(std::move(on_accept_end)) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { on_accept_end_(); }

 private:
  std::function<void()> on_accept_end_;
};

}  // namespace

RequestFrame frame_request(std::string_view bytes, std::size_t max_head, std::size_t max_body) {
  const RequestFrame partial{RequestFrame::Partial, 0};
  const auto unsure = [](std::size_t at) { return RequestFrame{RequestFrame::Unsure, at}; };
  LineScan lines{bytes, 0};
  bool crlf = false;
  // The request line, whatever it holds.
  if (!lines.next(crlf)) return bytes.size() > max_head ? unsure(0) : partial;
  std::optional<std::uint64_t> length;
  bool seen_length = false, seen_encoding = false, chunked = false, framed = true;
  bool continue_expected = false;
  for (;;) {
    auto line = lines.next(crlf);
    if (!line || lines.pos > max_head)
      return lines.pos > max_head || bytes.size() > max_head ? unsure(0) : partial;
    if (!crlf) continue;
    if (line->empty()) break;
    auto colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    auto name = line->substr(0, colon);
    auto value = trim(line->substr(colon + 1));
    if (iequals(name, "content-length") && !seen_length) {
      seen_length = true;
      length = number(value, 10);
      if (!length) framed = false;
    } else if (iequals(name, "transfer-encoding") && !seen_encoding) {
      seen_encoding = true;
      chunked = iequals(value, "chunked");
      if (!chunked) framed = false;
    } else if (iequals(name, "expect")) {
      continue_expected = iequals(value, "100-continue");
    }
  }
  const std::size_t head_end = lines.pos;
  if (!framed) return unsure(head_end);
  const auto waiting = [&](std::size_t had) {
    if (had > max_head + max_body + kFramingSlack) return unsure(head_end);
    return RequestFrame{RequestFrame::Partial, head_end, continue_expected};
  };
  if (chunked) {
    std::uint64_t body = 0;
    for (;;) {
      auto line = lines.next(crlf);
      if (!line) return waiting(bytes.size());
      if (!crlf) return unsure(head_end);
      auto size = number(line->substr(0, line->find(';')), 16);
      if (!size) return unsure(head_end);
      if (*size == 0) break;
      body += *size;
      if (body > max_body) return unsure(head_end);
      const std::size_t end = lines.pos + static_cast<std::size_t>(*size);
      if (bytes.size() < end + 2) return waiting(bytes.size());
      if (bytes.substr(end, 2) != "\r\n") return unsure(head_end);
      lines.pos = end + 2;
    }
    // Trailer lines, up to an empty one.
    for (;;) {
      auto line = lines.next(crlf);
      if (!line) return waiting(bytes.size());
      if (crlf && line->empty()) return {RequestFrame::Whole, lines.pos};
    }
  }
  if (!length) return {RequestFrame::Whole, head_end};
  if (*length > max_body) return unsure(head_end);
  const std::size_t end = head_end + static_cast<std::size_t>(*length);
  return bytes.size() >= end ? RequestFrame{RequestFrame::Whole, end} : waiting(bytes.size());
}

// One thread that waits on every connection whose next request has not arrived whole, and
// hands each request that has to a connection thread.
class Waiter {
 public:
  Waiter(LoopbackServer& server, int keep_alive_ms)
      : server_(server), keep_alive_ms_(keep_alive_ms) {
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, wake_, &ev);
    thread_ = std::thread([this] { run(); });
  }
  ~Waiter() {
    stop();
    ::close(wake_);
    ::close(ep_);
  }

  // A new connection (deadline set), or one whose last request was served (kept alive).
  void add(std::unique_ptr<Connection> conn) {
    {
      std::lock_guard lock(m_);
      if (stopping_) return;  // dropping it closes it
      incoming_.push_back(std::move(conn));
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  }

  // Closes every connection still waiting; connections handed back later are closed at once.
  void stop() {
    {
      std::lock_guard lock(m_);
      if (stopping_) return;
      stopping_ = true;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
  }

 private:
  struct Entry {
    std::unique_ptr<Connection> conn;
    bool idle;  // kept alive, the next request not begun
    std::multimap<Clock::time_point, int>::iterator timer;
  };

  void run() {
    std::vector<epoll_event> events(256);
    for (;;) {
      std::vector<std::unique_ptr<Connection>> arrived;
      {
        std::lock_guard lock(m_);
        if (stopping_) break;
        arrived.swap(incoming_);
      }
      for (auto& conn : arrived) admit(std::move(conn));
      int timeout = -1;
      if (!timers_.empty()) {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first - Clock::now());
        timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
      }
      int n = ::epoll_wait(ep_, events.data(), static_cast<int>(events.size()), timeout);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == wake_) {
          std::uint64_t count;
          [[maybe_unused]] auto r = ::read(wake_, &count, sizeof count);
        } else {
          readable(fd);
        }
      }
      const auto now = Clock::now();
      while (!timers_.empty() && timers_.begin()->first <= now) drop(timers_.begin()->second);
    }
    timers_.clear();
    entries_.clear();
  }

  void admit(std::unique_ptr<Connection> conn) {
    const bool idle =
        conn->unread().empty() && conn->requests_left() < server_.keep_alive_max_count_;
    if (!idle && conn->requests_left() < server_.keep_alive_max_count_)
      conn->set_deadline(Clock::now() + server_.read_deadline_);  // pipelined: already begun
    if (!idle && arrived(*conn)) return dispatch(std::move(conn));
    const int fd = conn->socket();
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    if (::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev) != 0) return;
    auto at = idle ? Clock::now() + std::chrono::milliseconds(keep_alive_ms_) : conn->deadline();
    auto timer = timers_.emplace(at, fd);
    entries_[fd] = Entry{std::move(conn), idle, timer};
  }

  void readable(int fd) {
    auto it = entries_.find(fd);
    if (it == entries_.end()) return;
    Entry& e = it->second;
    ssize_t n = e.conn->take(scratch_.data(), scratch_.size());
    if (n == -1) return;
    if (n > 0 && e.idle) {
      e.idle = false;
      e.conn->set_deadline(Clock::now() + server_.read_deadline_);
      timers_.erase(e.timer);
      e.timer = timers_.emplace(e.conn->deadline(), fd);
    }
    if (n > 0 && arrived(*e.conn)) {
      ::epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
      timers_.erase(e.timer);
      auto conn = std::move(e.conn);
      entries_.erase(it);
      return dispatch(std::move(conn));
    }
    if (n <= 0) drop(fd);  // closed before its request was whole, or failed
  }

  // Whether the connection's next request is there to be served.
  bool arrived(Connection& conn) {
    auto frame = frame_request(conn.unread(), kMaxHeadBytes, server_.payload_max_length_);
    if (frame.kind != RequestFrame::Partial) return true;
    if (frame.continue_expected) conn.send_continue();
    return false;
  }

  void drop(int fd) {
    auto it = entries_.find(fd);
    if (it == entries_.end()) return;
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
    timers_.erase(it->second.timer);
    entries_.erase(it);  // closes the connection without an answer
  }

  void dispatch(std::unique_ptr<Connection> conn) {
    auto shared = std::make_shared<std::unique_ptr<Connection>>(std::move(conn));
    server_.workers_->post([this, shared] { server_.serve_request(std::move(*shared)); });
  }

  LoopbackServer& server_;
  const int keep_alive_ms_;
  int ep_ = -1, wake_ = -1;
  std::mutex m_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Connection>> incoming_;
  // Touched by the waiter's thread only.
  std::unordered_map<int, Entry> entries_;
  std::multimap<Clock::time_point, int> timers_;
  std::vector<char> scratch_ = std::vector<char>(64 * 1024);
  std::thread thread_;
};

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
    auto queue = std::make_unique<AcceptQueue>([this] {
      {
        std::lock_guard lock(fd_m_);
        accepting_ = false;
        accept_ended_.notify_all();
      }
      drain();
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
  workers_ = std::make_unique<ThreadPool>(0, kMaxConnectionThreads, kIdleThreadMs);
  waiter_ = std::make_unique<Waiter>(*this, static_cast<int>(keep_alive_timeout_sec_ * 1000));
  listen_after_bind();
  drain();  // also when the accept loop failed before it began
  std::lock_guard lock(fd_m_);
  serving_ended_ = true;
  // When the library ended on an accept error it closed the listener itself; otherwise
  // close_listener() left a placeholder under the number, released here.
  svr_sock_ = INVALID_SOCKET;
  if (placeholder_) ::close(fd_);
  fd_ = -1;
}

void LoopbackServer::drain() {
  // The waiter first: once it has stopped, nothing posts to the connection threads.
  if (waiter_) waiter_->stop();
  workers_.reset();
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
  auto conn = std::make_unique<Connection>(sock, ms_of(read_timeout_sec_, read_timeout_usec_),
                                           ms_of(write_timeout_sec_, write_timeout_usec_),
                                           keep_alive_max_count_);
  conn->set_deadline(Clock::now() + read_deadline_);
  waiter_->add(std::move(conn));
  return true;
}

void LoopbackServer::serve_request(std::unique_ptr<Connection> conn) {
  bool connection_closed = false;
  conn->begin_request();
  tl_connection = conn.get();
  bool served = process_request(*conn, conn->requests_left() == 1, connection_closed,
                                [&conn](httplib::Request&) { conn->end_head(); });
  tl_connection = nullptr;
  conn->end_request();
  // Handlers draw random bytes, which gives this thread OpenSSL state. Freed now, while the
  // process lives: a pool thread that exits with it while OpenSSL's exit-time cleanup runs
  // frees it twice and brings the process down.
  OPENSSL_thread_stop();
  if (!served || connection_closed || conn->close_requested() || conn->expired() ||
      conn->requests_left() == 0 || svr_sock_ == INVALID_SOCKET)
    return;  // dropping it closes the connection
  waiter_->add(std::move(conn));
}

}  // namespace quenlow::mcp
