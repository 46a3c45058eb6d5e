#include "platform/headless/http_bridge.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/embedded.h"
#include "core/json_input.h"
#include "core/json_text.h"
#include "core/runtime.h"
#include "core/token.h"
#include "host/host.h"
#include "platform/byte_call.h"
#include "platform/byte_range.h"
#include "platform/csp.h"

namespace quenlow {
std::span<const EmbeddedFile> headless_bridge_scripts();
}

namespace quenlow::platform {

std::string random_token() { return token::random_hex(32); }

namespace {
// The body of a test route; a discarded value when it is no JSON the reader takes.
Json read_body(const std::string& body) {
  auto read = json_input::read(body);
  return read.ok() ? std::move(read).value() : Json(Json::value_t::discarded);
}

// "/{scheme}/{rest}" of a registered scheme, answered by its handler as "{scheme}://{rest}".
bool serve_scheme(const HeadlessPlatform& p, const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  auto slash = path.find('/', 1);
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  const SchemeHandler* handler = p.scheme(path.substr(1, slash - 1));
  if (!handler) return false;
  SchemeResponse answer = (*handler)(path.substr(1, slash - 1) + "://" + path.substr(slash + 1));
  res.status = answer.status;
  std::string type = "application/octet-stream";
  for (const auto& [k, v] : answer.headers) {
    if (k == "Content-Type")
      type = v;
    else
      res.set_header(k, v);
  }
  res.set_content(std::move(answer.body), type);
  return true;
}
}  // namespace

namespace {

// httplib's default pool caps the connections served at once; event streams hold theirs
// for as long as a page is open, so every connection gets a thread of a growing pool.
class GrowingTaskQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { pool_.post(std::move(fn)); }
  void shutdown() override {}

 private:
  ThreadPool pool_{0, 4096, 5000};
};

std::string script_text(std::string_view key) {
  for (const auto& f : headless_bridge_scripts())
    if (f.key == key) return std::string(reinterpret_cast<const char*>(f.data), f.size);
  return {};
}

// Injects the page bridge as the first scripts of the document, before any module script.
// The bridge is a script of the application's own address, not inline text: the pages' policy
// runs no inline script.
const std::string& bridge_script() {
  static const std::string text = script_text("http.js") + "\n" + script_text("core.js");
  return text;
}

std::string inject_bridge(std::string html) {
  static const std::string scripts = "<script src=\"/__ipc/bridge.js\"></script>";
  auto head = html.find("<head>");
  if (head != std::string::npos) return html.insert(head + 6, scripts);
  return scripts + html;
}

bool token_ok(const httplib::Request& req, const std::string& token) {
  auto given = req.get_param_value("token");
  return given.size() == token.size() &&
         CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

void text_reply(httplib::Response& res, std::string text, int status = 200) {
  res.status = status;
  // Sent as it is, like the assets: the library would otherwise compress every answer, which
  // takes seconds for the few megabytes a large SQL read answers.
  auto body = std::make_shared<std::string>(std::move(text));
  res.set_content_provider(body->size(), "application/json",
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

void json_reply(httplib::Response& res, const Json& value, int status = 200) {
  text_reply(res, value.dump(), status);
}

// One server-sent event stream of a window's page.
struct EventStream {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> lines;
  bool closed = false;
};

}  // namespace

struct HttpBridge::Impl {
  explicit Impl(HeadlessPlatform& p) : platform(p) {}
  HeadlessPlatform& platform;
  httplib::Server server;
  // Open event streams, ended on stop() so their threads do not hold up the exit.
  std::mutex streams_m;
  std::set<std::shared_ptr<EventStream>> streams;
  std::thread thread;
  int port = 0;
  // Set first thing on stop(): calls waiting for the main loop, which no longer runs, give up.
  std::atomic<bool> stopping{false};
};

HttpBridge::HttpBridge(HeadlessPlatform& platform, std::string token)
    : impl_(std::make_unique<Impl>(platform)), token_(std::move(token)) {
  auto& srv = impl_->server;
  auto& p = impl_->platform;
  const std::string tok = token_;
  srv.new_task_queue = [] { return new GrowingTaskQueue(); };

  Impl* impl = impl_.get();
  srv.Post("/__ipc/invoke", [&p, tok, impl](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    // A call nested deeper than the reader allows is refused here, before anything copies it.
    auto read = json_input::read(req.body);
    if (!read.ok())
      return json_reply(res, {{"err", "malformed call: " + read.error().message}}, 400);
    Json body = std::move(read).value();
    if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string())
      return json_reply(res, {{"err", "malformed call: expected {\"label\", \"cmd\", \"args\"}"}},
                        400);
    std::string label = body.value("label", "main");
    std::string cmd = body["cmd"].get<std::string>();
    Json args = body.contains("args") && !body["args"].is_null() ? body["args"] : Json::object();
    auto promise = std::make_shared<std::promise<std::string>>();
    auto fut = promise->get_future();
    Host* host = p.host();
    if (!host) return json_reply(res, {{"err", "host not ready"}}, 503);
    p.loop().post_to_main([host, label, cmd, args, promise] {
      host->invoke(label, cmd, args,
                   [promise](bool ok, Json value) { promise->set_value(reply_text(ok, value)); });
    });
    // The loop may end before it runs the call (the host is being stopped): such a call is
    // answered as refused instead of holding its connection, and the exit, for ever.
    while (fut.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (impl->stopping) return json_reply(res, {{"err", "The host is shutting down"}}, 503);
    text_reply(res, fut.get());
  });

  // A call whose byte argument is the body (platform/byte_call.h). The body is read into one
  // buffer of its declared size, which the call then carries: no text and no JSON array of it.
  srv.Post(std::string(kByteCallPath), [&p, tok, impl](const httplib::Request& req,
                                                       httplib::Response& res,
                                                       const httplib::ContentReader& content) {
    // A refused call still reads what the page sends (up to a bound), so the page hears the
    // refusal instead of a connection reset in the middle of its upload.
    auto answer_and_close = [&](int status, const std::string& why) {
      res.set_header("Connection", "close");
      json_reply(res, {{"err", why}}, status);
    };
    auto refuse = [&](int status, const std::string& why) {
      std::size_t drained = 0;
      content([&](const char*, size_t n) { return (drained += n) <= 4 * kMaxByteCallBody; });
      answer_and_close(status, why);
    };
    if (!token_ok(req, tok)) return refuse(401, "unauthorized");
    std::size_t declared = 0;
    if (req.has_header("Content-Length")) {
      try {
        declared = std::stoull(req.get_header_value("Content-Length"));
      } catch (const std::exception&) {
        return refuse(400, "malformed call: unreadable Content-Length");
      }
    }
    if (declared > kMaxByteCallBody) return refuse(413, body_too_large().message);
    std::vector<std::uint8_t> body;
    body.reserve(declared);
    bool over = false;
    const bool whole = content([&](const char* data, size_t n) {
      if (body.size() + n > kMaxByteCallBody) return !(over = true);
      body.insert(body.end(), data, data + n);
      return true;
    });
    // The body was read only in part: nothing of it is stored (a cut image under its hash).
    if (over) return answer_and_close(413, body_too_large().message);
    if (!whole)
      return answer_and_close(400, "malformed call: the body could not be read to its end");
    auto call =
        read_byte_call(req.get_param_value("cmd"), req.get_param_value("key"),
                       req.get_param_value("args"), req.get_param_value("size"), std::move(body));
    if (!call.ok()) return json_reply(res, {{"err", call.error().message}}, call.error().status);
    std::string label = req.has_param("label") ? req.get_param_value("label") : "main";
    Host* host = p.host();
    if (!host) return json_reply(res, {{"err", "host not ready"}}, 503);
    auto promise = std::make_shared<std::promise<std::string>>();
    auto fut = promise->get_future();
    // Moved, not copied: the call's bytes go to the main thread as they are.
    auto shared = std::make_shared<ByteCall>(std::move(call).value());
    p.loop().post_to_main([host, label, shared, promise] {
      host->invoke(label, shared->cmd, shared->args,
                   [promise](bool ok, Json value) { promise->set_value(reply_text(ok, value)); });
    });
    while (fut.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (impl->stopping) return json_reply(res, {{"err", "The host is shutting down"}}, 503);
    text_reply(res, fut.get());
  });

  srv.Get("/__ipc/events", [&p, tok, impl](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    std::string label = req.has_param("label") ? req.get_param_value("label") : "main";
    auto stream = std::make_shared<EventStream>();
    {
      std::lock_guard lock(impl->streams_m);
      impl->streams.insert(stream);
    }
    int id = p.subscribe(label, [stream](const std::string& line) {
      std::lock_guard lock(stream->m);
      stream->lines.push_back(line);
      stream->cv.notify_one();
    });
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](size_t, httplib::DataSink& sink) {
          std::unique_lock lock(stream->m);
          if (stream->closed) return false;
          if (stream->lines.empty()) {
            // A comment line keeps the stream open and finds out when the page went away.
            stream->cv.wait_for(lock, std::chrono::seconds(10),
                                [&] { return !stream->lines.empty() || stream->closed; });
            if (stream->closed) return false;
            if (stream->lines.empty()) {
              lock.unlock();
              static const std::string ping = ": keep-alive\n\n";
              return sink.write(ping.data(), ping.size());
            }
          }
          std::string out;
          while (!stream->lines.empty()) {
            out += "data: " + stream->lines.front() + "\n\n";
            stream->lines.pop_front();
          }
          lock.unlock();
          return sink.write(out.data(), out.size());
        },
        [&p, id, stream, impl](bool) {
          p.unsubscribe(id);
          {
            std::lock_guard lock(stream->m);
            stream->closed = true;
          }
          std::lock_guard lock(impl->streams_m);
          impl->streams.erase(stream);
        });
  });

  srv.Get("/__test/log", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    json_reply(res, p.log());
  });
  srv.Post("/__test/log/clear", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    p.clear_log();
    json_reply(res, nullptr);
  });
  srv.Post("/__test/dialog", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    Json body = read_body(req.body);
    if (body.is_discarded() || !body.is_array())
      return json_reply(
          res, {{"err", "expected an array of answers (null, a path or an array of paths)"}}, 400);
    for (const auto& answer : body) p.queue_dialog_answer(answer);
    json_reply(res, nullptr);
  });
  srv.Post("/__test/emit", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    Json body = read_body(req.body);
    if (body.is_discarded() || !body.is_object() || !body.contains("event") ||
        !body["event"].is_string())
      return json_reply(res, {{"err", "expected {\"event\", \"payload\"}"}}, 400);
    Host* host = p.host();
    if (!host) return json_reply(res, {{"err", "host not ready"}}, 503);
    host->emit(body["event"].get<std::string>(), body.value("payload", Json(nullptr)));
    json_reply(res, nullptr);
  });
  srv.Post("/__test/close", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    Json body = read_body(req.body);
    if (body.is_discarded() || !body.is_object() || !body.contains("label") ||
        !body["label"].is_string())
      return json_reply(res, {{"err", "expected {\"label\"}"}}, 400);
    p.request_close(body["label"].get<std::string>());
    json_reply(res, nullptr);
  });
  srv.Post("/__test/reopen", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    p.simulate_reopen();
    json_reply(res, nullptr);
  });
  // The user's clicks on the tray, the application menu and a notification; addresses the
  // system hands over (deep links).
  srv.Post(R"(/__test/(tray|menu))", [&p, tok](const httplib::Request& req,
                                               httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    Json body = read_body(req.body);
    if (body.is_discarded() || !body.is_object() || !body.contains("id") || !body["id"].is_string())
      return json_reply(res, {{"err", "expected {\"id\"}"}}, 400);
    if (req.matches[1] == "tray")
      p.click_tray(body["id"].get<std::string>());
    else
      p.click_menu(body["id"].get<std::string>());
    json_reply(res, nullptr);
  });
  srv.Post("/__test/notification-click",
           [&p, tok](const httplib::Request& req, httplib::Response& res) {
             if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
             p.simulate_notification_click();
             json_reply(res, nullptr);
           });
  srv.Post("/__test/open-urls", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    Json body = read_body(req.body);
    std::vector<std::string> urls;
    if (body.is_array())
      for (const auto& u : body)
        if (u.is_string()) urls.push_back(u.get<std::string>());
    if (!body.is_array() || urls.size() != body.size())
      return json_reply(res, {{"err", "expected an array of addresses"}}, 400);
    p.simulate_open_urls(std::move(urls));
    json_reply(res, nullptr);
  });
  // The user presses a combination on the keyboard: {"accelerator": "CommandOrControl+Shift+K"}.
  srv.Post("/__test/shortcut", [&p, tok](const httplib::Request& req, httplib::Response& res) {
    if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
    Json body = read_body(req.body);
    if (body.is_discarded() || !body.is_object() || !body.contains("accelerator") ||
        !body["accelerator"].is_string() ||
        !p.shortcut_double().press(body["accelerator"].get<std::string>()))
      return json_reply(res, {{"err", "expected {\"accelerator\"} with an accelerator text"}}, 400);
    json_reply(res, nullptr);
  });
  srv.Post("/__test/open-url-failure",
           [&p, tok](const httplib::Request& req, httplib::Response& res) {
             if (!token_ok(req, tok)) return json_reply(res, {{"err", "unauthorized"}}, 401);
             Json body = read_body(req.body);
             if (body.is_string())
               p.fail_open_url_with(body.get<std::string>());
             else
               p.fail_open_url_with(std::nullopt);
             json_reply(res, nullptr);
           });

  srv.Get("/__ipc/bridge.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(bridge_script(), "text/javascript");
  });

  // A registered scheme is served under its name: "/{scheme}/{rest}" answers what the page
  // scheme's "{scheme}://{rest}" would. Everything else is the interface itself, exactly as
  // the page scheme serves it.
  srv.Get(R"(/.*)", [&p](const httplib::Request& req, httplib::Response& res) {
    if (serve_scheme(p, req, res)) return;
    if (!p.assets()) {
      res.status = 503;
      return;
    }
    auto page = p.assets()(req.path);
    if (!page) {
      res.status = 404;
      return;
    }
    std::optional<std::string> range;
    if (req.has_header("Range")) range = req.get_header_value("Range");
    auto ranged =
        apply_byte_range(page->content_type == "text/html" ? inject_bridge(std::move(page->body))
                                                           : std::move(page->body),
                         range);
    // The range is answered above, the same as the page scheme does; the library would
    // otherwise cut the already cut body again.
    const_cast<httplib::Request&>(req).ranges.clear();
    auto body = std::make_shared<std::string>(std::move(ranged.body));
    res.status = ranged.status;
    for (const auto& [name, value] : ranged.headers) res.set_header(name, value);
    res.set_header("Content-Security-Policy", content_security_policy());
    // A provider with a known length is sent as it is: the library would otherwise
    // recompress every asset on every request, which costs seconds for the main script.
    res.set_content_provider(body->size(), page->content_type,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, length);
                             });
  });
}

HttpBridge::~HttpBridge() { stop(); }

int HttpBridge::start() {
  // Accepted connections inherit the listener's options. Without TCP_NODELAY the library's
  // separate writes of an answer's head and body wait for the peer's delayed acknowledgement:
  // about 30 ms for every call of the page.
  impl_->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) return -1;
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // The library's stop() does nothing until its accept loop runs: a stop right after the
  // start (a SIGTERM as soon as the address is printed) would leave the loop, and the exit,
  // waiting for ever.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl_->port;
}

void HttpBridge::stop() {
  impl_->stopping = true;
  {
    std::lock_guard lock(impl_->streams_m);
    for (const auto& stream : impl_->streams) {
      std::lock_guard slock(stream->m);
      stream->closed = true;
      stream->cv.notify_all();
    }
  }
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

}  // namespace quenlow::platform
