#include "providers/callback.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/runtime.h"
#include "core/text.h"
#include "http/http.h"
#include "providers/seams.h"

namespace quenlow::providers {

const char* const kConnectedPage =
    "<!doctype html><html><head><meta "
    "charset=\"utf-8\"><title>Connected</title><style>body{font-family:-apple-"
    "system,system-ui,sans-serif;background:#111;color:#eee;display:flex;align-items:center;"
    "justify-content:"
    "center;height:100vh;margin:0}div{text-align:center}</style></head><body><div><h1>You're "
    "connected.</h1><p>"
    "You can close this tab and return to the app.</p></div></body></html>";

// A callback without a code must not read as success.
const char* const kNotConnectedPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Not "
    "connected</title><style>body{font-family:-"
    "apple-system,system-ui,sans-serif;background:#111;color:#eee;display:flex;align-items:center;"
    "justify-"
    "content:center;height:100vh;margin:0}div{text-align:center}</style></head><body><div><h1>The "
    "connection did "
    "not complete.</h1><p>OpenRouter did not grant access. You can close this tab and return to "
    "the app to try "
    "again.</p></div></body></html>";

namespace {

constexpr std::size_t kMaxRequestBody = 2097152;

std::mutex wait_m;
// Guarded by wait_m; while empty, callback_wait() uses its default.
std::optional<std::chrono::milliseconds> wait_override;

// Connections of the listener run on the runtime's blocking pool (they wait on sockets), with
// no cap on how many may wait; shutdown() lets the running ones finish.
class RuntimeTaskQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      // Counted before the task is handed over, so shutdown() cannot see zero while a connection
      // is still queued.
      std::lock_guard lock(m_);
      ++pending_;
    }
    Runtime::shared().spawn_blocking([this, fn = std::move(fn)] {
      fn();
      // The notification is sent with the lock held: shutdown() cannot return, and the queue
      // cannot be destroyed, until this task is done with cv_.
      std::lock_guard lock(m_);
      if (--pending_ == 0) cv_.notify_all();
    });
  }
  void shutdown() override {
    std::unique_lock lock(m_);
    // The tasks hold a plain pointer to this queue, so it has to wait for the last of them before
    // the server may delete it.
    cv_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t pending_ = 0;
};

}  // namespace

// The callback slot: whoever takes the sender first is the only one who reports.
struct CallbackListener::Shared {
  std::mutex m;
  std::optional<std::promise<CallbackMessage>> sender;
  std::atomic<bool> served{false};  // the server's loop has ended

  std::optional<std::promise<CallbackMessage>> take() {
    std::lock_guard lock(m);
    auto out = std::move(sender);
    // Moving from an optional leaves it engaged, so without the reset a second caller would get an
    // emptied promise instead of nothing.
    sender.reset();
    return out;
  }
};

namespace {

void handle_callback(CallbackListener::Shared& slot, const httplib::Request& req,
                     httplib::Response& res) {
  // Read from the raw target: form rules ("+" is a blank), the first duplicate refused.
  auto q = req.target.find('?');
  // The view points into req.target, which lives as long as the request; with no "?" it is empty
  // and neither field gets set.
  std::string_view query =
      q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1);
  std::optional<std::string> code, error;
  for (auto& [key, value] : http::form_decode(query)) {
    std::optional<std::string>* field = key == "code" ? &code : key == "error" ? &error : nullptr;
    if (!field) continue;
    // "?code=a&code=b" is answered with 400 before the slot is touched, so a later well-formed
    // callback can still report. Keys other than code and error may repeat, as they are skipped
    // above.
    if (*field) {
      res.status = 400;
      res.set_content("Failed to deserialize query string: duplicate field `" + key + "`",
                      "text/plain; charset=utf-8");
      return;
    }
    *field = text::lossy_utf8(value);
  }

  // A repeated request finds the slot empty and only gets a page. If both fields are present the
  // code wins; "?error=access_denied" alone reports {false, "access_denied"}.
  if (auto sender = slot.take()) {
    CallbackMessage msg;
    if (code)
      msg = {true, *code};
    else if (error)
      msg = {false, *error};
    else
      msg = {false, "no authorization code was returned"};
    try {
      sender->set_value(std::move(msg));
    } catch (const std::future_error&) {
      // The command stopped waiting; nobody to tell.
    }
  }
  res.status = 200;
  res.set_content(code ? kConnectedPage : kNotConnectedPage, "text/html; charset=utf-8");
}

void method_not_allowed(const httplib::Request&, httplib::Response& res) {
  res.status = 405;
  // HEAD is listed because httplib serves it through the Get handler.
  res.set_header("Allow", "GET,HEAD");
}

}  // namespace

Result<std::unique_ptr<CallbackListener>, OauthError> CallbackListener::open() {
  std::unique_ptr<CallbackListener> self(new CallbackListener());
  self->shared_ = std::make_shared<Shared>();
  std::promise<CallbackMessage> sender;
  // The future must be taken before the promise moves into the slot.
  self->receiver_ = sender.get_future();
  self->shared_->sender = std::move(sender);

  auto server = std::make_shared<httplib::Server>();
  // The server takes ownership of the queue returned here and deletes it after shutdown().
  server->new_task_queue = [] { return new RuntimeTaskQueue(); };
  server->set_payload_max_length(kMaxRequestBody);
  // One request per connection, so an idle browser connection does not keep occupying a pool
  // thread.
  server->set_keep_alive_max_count(1);
  server->Get("/callback",
              [slot = self->shared_](const httplib::Request& req, httplib::Response& res) {
                handle_callback(*slot, req, res);
              });
  server->Post("/callback", method_not_allowed);
  server->Put("/callback", method_not_allowed);
  server->Patch("/callback", method_not_allowed);
  server->Delete("/callback", method_not_allowed);
  server->Options("/callback", method_not_allowed);

  // Cleared first so that an error left by some earlier call is not reported as the reason for a
  // failed bind.
  errno = 0;
  int port = server->bind_to_any_port("127.0.0.1");
  if (port < 0) {
    int err = errno;
    return Err(
        OauthError{"listener", std::string("Could not open a local listener: ") +
                                   (err ? std::strerror(err) : "the address could not be bound")});
  }
  if (port == 0 || port > 65535)
    return Err(OauthError{"listener", "Could not read the local port: the listener reported port " +
                                          std::to_string(port)});
  self->port_ = port;
  // Set only once nothing can fail any more. On the early returns above server_ is still null, and
  // the destructor skips its wait for a loop that was never started.
  self->server_ = server;

  // The server runs until aborted; when it ends on its own, the sender goes with it and the
  // waiting command hears "interrupted".
  Runtime::shared().spawn_blocking([server, slot = self->shared_] {
    server->listen_after_bind();
    slot->served.store(true);
    // Dropping an unused promise breaks it, which wakes the waiting future with a future_error.
    // After a delivered callback the slot is already empty and this does nothing.
    slot->take();
  });
  return self;
}

CallbackListener::~CallbackListener() {
  // Null when open() failed before starting the server.
  if (!server_) return;
  // stop() only reaches a server whose loop has begun; wait for that (or for its end).
  while (!server_->is_running() && !shared_->served.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
}

Result<std::string, OauthError> wait_for_callback(std::future<CallbackMessage>& receiver,
                                                  std::chrono::steady_clock::time_point deadline) {
  // A timeout leaves the future valid, so it can be waited on again; once get() below has run it
  // is spent and must not be passed in a second time.
  if (receiver.wait_until(deadline) != std::future_status::ready)
    return Err(
        OauthError{"timeout", "Timed out waiting for you to finish connecting in the browser."});
  try {
    CallbackMessage msg = receiver.get();
    if (msg.is_code) return msg.text;
    // Reached for a refusal and also for a callback that carried neither code nor error; msg.text
    // tells which.
    return Err(OauthError{"denied", "OpenRouter did not grant access: " + msg.text});
  } catch (const std::future_error&) {
    return Err(OauthError{"interrupted", "The connection was interrupted before it completed."});
  }
}

std::chrono::milliseconds callback_wait() {
  std::lock_guard lock(wait_m);
  // 300 seconds, that is five minutes, unless an override is set.
  return wait_override.value_or(std::chrono::seconds(300));
}

void detail::set_callback_wait_override(std::optional<std::chrono::milliseconds> wait) {
  // Passing an empty value restores the default. Only later calls to callback_wait() see the
  // change; a deadline already computed stays.
  std::lock_guard lock(wait_m);
  wait_override = wait;
}

}  // namespace quenlow::providers
