#include "mcp/mcp.h"

#include <arpa/inet.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/json_input.h"
#include "core/runtime.h"
#include "core/text.h"
#include "core/token.h"
#include "mcp/loopback_server.h"

namespace quenlow::mcp {

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

std::atomic<std::int64_t> g_answer_limit_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerLimit).count()};

std::atomic<std::int64_t> g_read_deadline_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kReadDeadline).count()};

// The one-shot answer channels of the requests that wait, by request id.
struct PendingMap {
  std::mutex m;
  std::unordered_map<std::string, std::promise<Json>> entries;
};

// What every request handler of one server shares.
struct ServerState {
  Host& host;
  const std::string token;
  std::shared_ptr<PendingMap> pending;
};

// The sending end of a server's stop signal: firing it, or dropping it, closes the listener.
class StopSignal {
 public:
  explicit StopSignal(std::shared_ptr<LoopbackServer> server) : server_(std::move(server)) {}
  StopSignal(StopSignal&&) noexcept = default;
  StopSignal& operator=(StopSignal&& other) noexcept {
    if (this != &other) {
      fire();
      server_ = std::move(other.server_);
    }
    return *this;
  }
  ~StopSignal() { fire(); }
  void fire() {
    if (server_) server_->close_listener();
    server_.reset();
  }

 private:
  std::shared_ptr<LoopbackServer> server_;
};

struct RunningServer {
  StopSignal shutdown;
  std::shared_ptr<PendingMap> pending;
};

struct Slot {
  std::mutex m;
  std::optional<RunningServer> server;
  std::uint16_t port = 0;
};

Slot& server_slot() {
  static Slot slot;
  return slot;
}

McpError error(std::string code, std::string message) {
  return {std::move(code), std::move(message)};
}

void text_answer(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.set_content(std::move(body), kTextType);
}

bool visible_ascii(std::string_view v) {
  for (unsigned char c : v)
    if (c != 0x09 && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Why `bytes` is not UTF-8, in the decoder's words, or nothing when it is.
std::optional<std::string> utf8_error(std::string_view bytes) {
  auto fault = text::utf8_fault(bytes);
  if (!fault) return std::nullopt;
  if (fault->length == 0)
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault->index);
  return "invalid utf-8 sequence of " + std::to_string(fault->length) + " bytes from index " +
         std::to_string(fault->index);
}

bool bearer_matches(const std::optional<std::string>& header, const std::string& token) {
  constexpr std::string_view prefix = "Bearer ";
  if (!header || !visible_ascii(*header) || !starts_with(*header, prefix)) return false;
  std::string_view given = std::string_view(*header).substr(prefix.size());
  // Constant time over the token, so the comparison does not tell how much of it was right.
  return ::quenlow::token::same_secret(given, token);
}

// The parser's check of "127.0.0.1:{port}" as a socket address.
std::optional<std::string> socket_address_error(const std::string& text) {
  const std::string invalid = "invalid socket address syntax";
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return invalid;
  in_addr a{};
  if (::inet_pton(AF_INET, text.substr(0, colon).c_str(), &a) != 1) return invalid;
  std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos || std::stoul(digits) > 65535)
    return invalid;
  return std::nullopt;
}

// A request with neither a length nor chunks has no body; the library would instead read
// until the client closes the connection.
bool has_body(const httplib::Request& req) {
  return req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
}

void handle_mcp(const ServerState& st, const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
  // The whole body, before anything else.
  std::string body;
  bool over_limit = false;
  bool read = !has_body(req) || reader([&](const char* data, std::size_t n) {
    if (n > kMaxBodyBytes - body.size()) {
      over_limit = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (!read) {
    LoopbackServer::close_after_answer();
    if (over_limit || res.status == 413)
      return text_answer(res, 413, "Failed to buffer the request body: length limit exceeded");
    if (res.status == 415)
      return text_answer(res, 415,
                         "Failed to buffer the request body: unsupported content encoding");
    return text_answer(res, 400,
                       "Failed to buffer the request body: error reading a body from connection");
  }
  if (auto why = utf8_error(body))
    return text_answer(res, 400, "Request body didn't contain valid UTF-8: " + *why);

  // Credentials and origin, from the head exactly as it was sent.
  const RawHead* head = LoopbackServer::current_head();
  if (!bearer_matches(head ? head->first("authorization") : std::nullopt, st.token))
    return text_answer(res, 401, "unauthorized");
  auto origin = head ? head->first("origin") : std::nullopt;
  if (origin && visible_ascii(*origin) && !is_local_origin(*origin))
    return text_answer(res, 403, "origin not allowed: " + *origin);

  // One JSON value.
  // Every fault of reading is the client's: a number out of range too.
  auto read_body = json_input::read(body);
  if (!read_body.ok()) return text_answer(res, 400, "invalid JSON: " + read_body.error().message);
  Json parsed = std::move(read_body).value();

  // Register the answer channel before the interface can hear of the request.
  const bool wants_answer = expects_answer(parsed);
  const std::string id = make_id();
  std::future<Json> answer;
  if (wants_answer) {
    std::promise<Json> channel;
    answer = channel.get_future();
    std::lock_guard lock(st.pending->m);
    st.pending->entries.insert_or_assign(id, std::move(channel));
  }
  auto forget = [&] {
    std::lock_guard lock(st.pending->m);
    return st.pending->entries.erase(id) > 0;
  };

  // Forward.
  Json payload = Json::object();
  payload["requestId"] = id;
  payload["body"] = std::move(parsed);
  try {
    st.host.emit(kRequestEvent, payload);
  } catch (const std::exception& e) {
    if (wants_answer) forget();
    return text_answer(res, 500, std::string("failed to forward request: ") + e.what());
  }

  // Nothing to wait for.
  if (!wants_answer) return text_answer(res, 202, "");

  // Wait for the interface, holding no lock.
  if (answer.wait_for(std::chrono::milliseconds(g_answer_limit_ms.load())) !=
      std::future_status::ready) {
    // An entry already gone was taken by mcp_respond, which sends under the map's lock:
    // its answer is there and is returned rather than lost.
    if (forget()) return text_answer(res, 504, "renderer did not respond in time");
  }
  try {
    Json value = answer.get();
    res.status = 200;
    res.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
  } catch (const std::future_error&) {
    text_answer(res, 500, "renderer dropped response channel");
  }
}

// Anything but GET "/" and POST "/mcp": 405 on those two paths, 404 elsewhere.
void other_route(const httplib::Request& req, httplib::Response& res) {
  if (req.path == "/" || req.path == "/mcp") {
    res.set_header("Allow", req.path == "/" ? "GET, HEAD" : "POST");
    text_answer(res, 405, "Method Not Allowed");
  } else {
    text_answer(res, 404, "Not Found");
  }
}

// The same for methods that may carry a body, read and dropped (within the limit) so that
// a kept-alive connection stays in step.
void other_route_with_body(const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
  std::size_t seen = 0;
  bool read = !has_body(req) || reader([&](const char*, std::size_t n) {
    seen += n;
    return seen <= kMaxBodyBytes;
  });
  if (!read) LoopbackServer::close_after_answer();
  other_route(req, res);
}

void add_routes(LoopbackServer& server, std::shared_ptr<const ServerState> state) {
  server.set_payload_max_length(kMaxBodyBytes);
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    text_answer(res, 200, "quenlow MCP server");
  });
  server.Post("/mcp", [state](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
    handle_mcp(*state, req, res, reader);
  });
  server.Get(".*", other_route);
  server.Options(".*", other_route);
  server.Post(".*", other_route_with_body);
  server.Put(".*", other_route_with_body);
  server.Patch(".*", other_route_with_body);
  server.Delete(".*", other_route_with_body);
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // Methods the routes above cannot name.
    if (req.method != "CONNECT" && req.method != "TRACE" && req.method != "PRI")
      return httplib::Server::HandlerResponse::Unhandled;
    LoopbackServer::close_after_answer();
    other_route(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  // The library's default puts the exception's text in a header; say nothing of it.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  std::exception_ptr) { text_answer(res, 500, "internal error"); });
}

}  // namespace

std::string make_id() { return token::random_hex(16); }

bool is_local_origin(std::string_view origin) {
  if (origin.size() == 4) return origin == "null";
  if (origin.size() < 7) return false;
  if (starts_with(origin, "file://")) return true;
  if (starts_with(origin, kAppPageScheme) && origin.substr(kAppPageScheme.size(), 3) == "://")
    return true;
  if (starts_with(origin, "http://") || starts_with(origin, "https://")) {
    std::string_view rest = origin.substr(origin.find("//") + 2);
    std::string_view authority = rest.substr(0, rest.find('/'));
    std::string_view host;
    if (starts_with(authority, "[")) {
      std::string_view inner = authority.substr(1);
      host = inner.substr(0, inner.find(']'));
    } else {
      host = authority.substr(0, authority.find(':'));
    }
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
  }
  return false;
}

bool expects_answer(const Json& body) {
  auto is_request = [](const Json& v) {
    if (!v.is_object()) return false;
    auto it = v.find("id");
    return it != v.end() && !it->is_null();
  };
  if (body.is_array()) {
    for (const auto& el : body)
      if (is_request(el)) return true;
    return false;
  }
  return is_request(body);
}

Result<std::uint16_t, McpError> start(Host& host, std::uint16_t port, const std::string& token) {
  Slot& slot = server_slot();
  {
    std::lock_guard lock(slot.m);
    if (slot.server)
      return Err(error("already_running", "MCP server is already running. Stop it first."));
  }
  if (token.empty())
    return Err(error("empty_token", "Refusing to start the MCP server without an access token."));

  auto pending = std::make_shared<PendingMap>();
  auto state = std::make_shared<const ServerState>(ServerState{host, token, pending});
  auto server = std::make_shared<LoopbackServer>();
  server->set_read_deadline(std::chrono::milliseconds(g_read_deadline_ms.load()));
  add_routes(*server, state);

  const std::string address = "127.0.0.1:" + std::to_string(port);
  if (auto why = socket_address_error(address)) return Err(error("bad_addr", *why));
  auto bound = server->bind_loopback(port);
  if (!bound)
    return Err(error("bind_failed", "Could not bind to " + address + ": " + bound.error()));

  StopSignal signal(server);
  // The accept loop blocks for the server's whole life: it runs on the growing pool.
  Runtime::shared().spawn_blocking([server] { server->serve(); });

  std::lock_guard lock(slot.m);
  slot.server.reset();  // a start that raced this one: its server ends here
  slot.server.emplace(RunningServer{std::move(signal), std::move(pending)});
  slot.port = port;
  return port;
}

void stop() {
  std::optional<RunningServer> taken;
  {
    Slot& slot = server_slot();
    std::lock_guard lock(slot.m);
    taken = std::move(slot.server);
    slot.server.reset();
  }
  // Closes the listener now; requests in flight run to their end on their own.
  if (taken) taken->shutdown.fire();
}

std::optional<std::uint16_t> running_port() {
  Slot& slot = server_slot();
  std::lock_guard lock(slot.m);
  if (!slot.server) return std::nullopt;
  return slot.port;
}

Status<McpError> respond(const std::string& request_id, Json response) {
  Slot& slot = server_slot();
  std::lock_guard server_lock(slot.m);
  if (!slot.server) return Err(error("not_running", "MCP server is not running"));
  PendingMap& pending = *slot.server->pending;
  std::lock_guard map_lock(pending.m);
  auto it = pending.entries.find(request_id);
  if (it == pending.entries.end())
    return Err(error("no_pending", "No pending MCP request with that id"));
  it->second.set_value(std::move(response));
  pending.entries.erase(it);
  return ok();
}

void register_commands(Host& host) {
  auto& commands = host.commands();
  commands.add("mcp_start", Runs::Async, [](const Args& a, CallContext& ctx) -> Outcome {
    const std::uint16_t port = a.port("port");
    const std::string token = a.text("token");
    auto started = start(ctx.host, port, token);
    if (!started) return fail_record(started.error().code, started.error().message);
    return done(started.value());
  });
  commands.add("mcp_stop", Runs::Async, [](const Args&, CallContext&) -> Outcome {
    stop();
    return done();
  });
  commands.add("mcp_running", Runs::Main, [](const Args&, CallContext&) -> Outcome {
    auto port = running_port();
    return done(port ? Json(*port) : Json(nullptr));
  });
  commands.add("mcp_respond", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const std::string id = a.text("requestId");
    Json response = a.any("response");
    auto sent = respond(id, std::move(response));
    if (!sent) return fail_record(sent.error().code, sent.error().message);
    return done();
  });
}

namespace testing {
void set_answer_limit(std::chrono::milliseconds limit) { g_answer_limit_ms = limit.count(); }
void reset_answer_limit() {
  g_answer_limit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerLimit).count();
}
void set_read_deadline(std::chrono::milliseconds limit) { g_read_deadline_ms = limit.count(); }
void reset_read_deadline() {
  g_read_deadline_ms = std::chrono::duration_cast<std::chrono::milliseconds>(kReadDeadline).count();
}
}  // namespace testing

}  // namespace quenlow::mcp
