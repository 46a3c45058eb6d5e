#pragma once
// An HTTP server on a loopback port, over cpp-httplib, with what the plain library does not
// give: the raw bytes of each request head (the library trims, percent-decodes and drops empty
// header values, which would change what an authentication check sees); connection threads
// only for requests that have arrived whole (one thread waits on every connection still
// sending, and each request has a deadline for arriving, so slow clients cannot take the
// threads that requests waiting long for an answer need); and a stop that frees the port at
// once while requests in flight run on.
#include <httplib.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/runtime.h"

namespace quenlow::mcp {

// The head of the request being served on the calling thread, as the client sent it.
class RawHead {
 public:
  explicit RawHead(std::string bytes, bool complete)
      : bytes_(std::move(bytes)), complete_(complete) {}
  // The value of the first header of that name (names compare case-insensitively), with the
  // blanks after the colon removed and nothing else changed; nothing when absent or when the
  // head was too large to keep.
  std::optional<std::string> first(std::string_view name) const;

 private:
  std::string bytes_;
  bool complete_;
};

// How much of `bytes` (what a connection has sent so far) is its next request.
struct RequestFrame {
  enum Kind {
    Partial,  // more bytes are needed
    Whole,    // the first `length` bytes are the request's head and body
    Unsure,   // the framing cannot be told here: the HTTP reader decides
  } kind;
  std::size_t length = 0;  // Whole: the request's; otherwise where its head ends, when known
  bool continue_expected = false;  // the head asks to be told to send its body
};
// Looks for the end of the head (an empty line) and then for the end of a body given by
// Content-Length or by chunks. A head longer than max_head bytes, a body longer than
// max_body, or any framing this does not follow answers Unsure.
RequestFrame frame_request(std::string_view bytes, std::size_t max_head, std::size_t max_body);

class Connection;
class Waiter;

class LoopbackServer : public httplib::Server {
 public:
  LoopbackServer();
  ~LoopbackServer() override;

  // Binds and listens on 127.0.0.1:port; answers the system's error text on failure.
  Status<std::string> bind_loopback(std::uint16_t port);
  // Serves until close_listener(); returns after the last connection has ended.
  void serve();
  // Stops accepting and releases the port before returning. Safe to call more than once.
  void close_listener();
  // How long a request may take to arrive whole; set before serve().
  void set_read_deadline(std::chrono::milliseconds deadline) { read_deadline_ = deadline; }

  // During a handler: the raw head of its request (nothing outside a handler).
  static const RawHead* current_head();
  // During a handler: close the connection after this answer (its body was not read whole).
  static void close_after_answer();

 private:
  friend class Waiter;
  bool process_and_close_socket(socket_t sock) override;
  // On a connection thread: serves the request that has arrived, then hands the connection
  // back to the waiter for the next one, or closes it.
  void serve_request(std::unique_ptr<Connection> conn);
  // When the accept loop has ended: drops the connections still sending and waits for the
  // requests being served.
  void drain();

  std::chrono::milliseconds read_deadline_{5000};
  std::unique_ptr<Waiter> waiter_;
  std::unique_ptr<ThreadPool> workers_;

  std::mutex fd_m_;
  int fd_ = -1;  // the listener's descriptor number, kept taken until serve() ends
  ino_t inode_ = 0;
  bool placeholder_ = false;
  bool serving_ended_ = false;
  bool accepting_ = false;  // the library's accept loop may be inside accept()
  std::condition_variable accept_ended_;
};

}  // namespace quenlow::mcp
