#pragma once
// An HTTP server on a loopback port, over cpp-httplib, with three things the plain library
// does not give: the raw bytes of each request head (the library trims, percent-decodes and
// drops empty header values, which would change what an authentication check sees), a
// growing pool of connection threads (requests that wait long for an answer must not starve
// the others), and a stop that frees the port at once while requests in flight run on.
#include <httplib.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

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

  // During a handler: the raw head of its request (nothing outside a handler).
  static const RawHead* current_head();
  // During a handler: close the connection after this answer (its body was not read whole).
  static void close_after_answer();

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::mutex fd_m_;
  int fd_ = -1;  // the listener's descriptor number, kept taken until serve() ends
  ino_t inode_ = 0;
  bool placeholder_ = false;
  bool serving_ended_ = false;
  bool accepting_ = false;  // the library's accept loop may be inside accept()
  std::condition_variable accept_ended_;
};

}  // namespace quenlow::mcp
