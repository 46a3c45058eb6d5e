#pragma once
// The loopback listener of the sign-in: GET "/callback" on 127.0.0.1 at a port the system
// picks, reporting the first callback's code or error through a one-shot slot.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "core/result.h"
#include "providers/oauth.h"

namespace httplib {
class Server;
}

namespace quenlow::providers {

struct CallbackMessage {
  bool is_code = false;
  std::string text;  // the code, or the error text
};

// The pages the browser shows after coming back.
extern const char* const kConnectedPage;
extern const char* const kNotConnectedPage;

class CallbackListener {
 public:
  // Binds and starts serving on the shared runtime. Errors are "listener" records.
  static Result<std::unique_ptr<CallbackListener>, OauthError> open();
  // Aborts the server: the port closes at once; connections still open finish on their own.
  ~CallbackListener();
  CallbackListener(const CallbackListener&) = delete;
  CallbackListener& operator=(const CallbackListener&) = delete;

  int port() const { return port_; }
  // The receiving end of the slot. A broken promise means the server ended without a report.
  std::future<CallbackMessage>& receiver() { return receiver_; }

  struct Shared;

 private:
  CallbackListener() = default;
  std::shared_ptr<httplib::Server> server_;
  std::shared_ptr<Shared> shared_;
  std::future<CallbackMessage> receiver_;
  int port_ = 0;
};

// Waits on the receiver until the deadline: the code, or "timeout", "interrupted", "denied".
Result<std::string, OauthError> wait_for_callback(std::future<CallbackMessage>& receiver,
                                                  std::chrono::steady_clock::time_point deadline);

// How long the command waits for the browser: 300 seconds (tests shorten it, providers/testing.h).
std::chrono::milliseconds callback_wait();

}  // namespace quenlow::providers
