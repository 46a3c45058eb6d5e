/*
 * Drives a running MCP server from both of its sides: HTTP requests come in over loopback sockets,
 * and commands called on the host start, stop and answer it. A request that passes the checks is
 * sent to listeners as an event with a requestId and the body; mcp_respond with that id supplies
 * the HTTP reply, while a body that expects no answer gets 202 without waiting. Tests play the
 * interface through a subscriber, or leave it silent to see what an unanswered request does. The
 * last two tests call the framing and origin functions directly, with no server.
 */
#include "mcp/mcp.h"

#include "mcp/loopback_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <regex>
#include <thread>

#include "support/mcp_client.h"
#include "support/testing.h"

using namespace quenlow;
using test::HttpReply;
using test::raw_exchange;
using test::raw_post;

namespace {

// Must stay above kAuth, which is built from it: globals in one file are initialised in the order
// they are written.
const std::string kToken = "q9Zx-Tk_4bVr";
const std::string kAuth = "Authorization: Bearer " + kToken;
const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// What the interface answers to a request with an id.
std::optional<Json> pong(const Json& body) {
  // Batches and bare values are not objects, so they get nullopt just as an object without an id
  // does. A null id still yields an answer here, because contains() looks for the key and not at
  // its value.
  if (!body.is_object() || !body.contains("id")) return std::nullopt;
  return Json{{"jsonrpc", "2.0"}, {"id", body["id"]}, {"result", Json::object()}};
}

// Gives each test its own host and a server already listening on a free port. The port is kept in
// a member so that a test can stop the server and start it again at the same address.
class McpTest : public ::testing::Test {
 protected:
  // The order matters: mcp_start exists only once the commands are registered, and start() reads
  // the port member, so both must be in place before it is called.
  void SetUp() override {
    mcp::register_commands(fx.host());
    // Long enough for any request the interface answers; short enough that a request
    // wrongly left waiting fails the test rather than hanging it.
    mcp::testing::set_answer_limit(std::chrono::seconds(10));
    port = test::free_port();
    auto started = start();
    ASSERT_TRUE(started.ok()) << started.error().dump();
  }
  // The two limits are set through free functions and are not part of the fixture, so without the
  // resets a short limit from one test would carry over into the next. Tests that have already
  // stopped the server may still come through here, since a second mcp_stop also succeeds.
  void TearDown() override {
    fx.call("mcp_stop");
    mcp::testing::reset_answer_limit();
    mcp::testing::reset_read_deadline();
  }

  // Hands back the outcome instead of asserting on it, because several tests expect the start to
  // be refused.
  Outcome start(const std::string& token = kToken) {
    return fx.call("mcp_start", {{"port", port}, {"token", token}});
  }
  // Takes whole header lines, so a test can repeat a name, change its case or leave a blank at the
  // end. The call blocks until the exchange is over, which is why tests that must act while a
  // request waits run it on a thread of its own.
  HttpReply post(const std::vector<std::string>& headers, const std::string& body) {
    return raw_exchange(port, raw_post(headers, body));
  }

  test::HostFixture fx;
  std::uint16_t port = 0;
};

TEST_F(McpTest, RootNamesTheServerWithoutAToken) {
  httplib::Client client("127.0.0.1", port);
  auto res = client.Get("/");
  // The result is false when no reply came, and the lines below dereference it, so the test has to
  // stop here.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "quenlow MCP server");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(McpTest, BearerTokenMustMatchExactly) {
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    int status;
  };
  std::string wrong_last = kToken;
  // Picks a character that is sure to differ from the last one, whatever the token is: a token
  // ending in r gets s, and one with another ending gets r. The length stays the same, so only the
  // final comparison can tell the two apart.
  wrong_last.back() = wrong_last.back() == 'r' ? 's' : 'r';
  // Blanks between the colon and the value are dropped, but a blank or tab at the end stays part
  // of the value and spoils the match. With two headers the first one decides: right then wrong
  // gives 200, wrong then right gives 401.
  const std::vector<Case> cases = {
      {"exact", {kAuth}, 200},
      {"header name in capitals", {"AUTHORIZATION: Bearer " + kToken}, 200},
      {"blanks after the colon", {"Authorization:   Bearer " + kToken}, 200},
      {"right value first, wrong second", {kAuth, "authorization: Bearer nope"}, 200},
      {"missing", {}, 401},
      {"empty", {"Authorization:"}, 401},
      {"trailing blank", {kAuth + " "}, 401},
      {"trailing tab", {kAuth + "\t"}, 401},
      {"prefix in lower case", {"Authorization: bearer " + kToken}, 401},
      {"two blanks after Bearer", {"Authorization: Bearer  " + kToken}, 401},
      {"percent-encoded blank", {"Authorization: Bearer%20" + kToken}, 401},
      {"other scheme", {"Authorization: Basic " + kToken}, 401},
      {"token alone", {"Authorization: " + kToken}, 401},
      {"token cut short", {"Authorization: Bearer " + kToken.substr(0, kToken.size() - 1)}, 401},
      {"token with more", {kAuth + "x"}, 401},
      {"last character differs", {"Authorization: Bearer " + wrong_last}, 401},
      {"not visible ASCII", {kAuth + "\xc3\xa9"}, 401},
      {"wrong value first, right second", {"authorization: Bearer nope", kAuth}, 401},
  };
  // Stays alive for the whole loop so that its payloads can be counted at the end. Four of the
  // cases expect 200, so exactly four events must have arrived.
  test::McpSubscriber interface(fx, pong);
  for (const auto& c : cases) {
    auto reply = post(c.headers, kPing);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.status == 401) {
      EXPECT_EQ(reply.body, "unauthorized") << c.name;
      EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8") << c.name;
    } else {
      EXPECT_EQ(Json::parse(reply.body), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"))
          << c.name;
    }
  }
  // Refused requests never reach the interface.
  EXPECT_EQ(interface.payloads().size(), 4u);
}

TEST_F(McpTest, OnlyLocalOriginsPass) {
  struct Case {
    const char* name;
    std::vector<std::string> origins;  // header values, in order
    bool passes;
  };
  const std::vector<Case> cases = {
      {"none", {}, true},
      {"localhost with port", {"http://localhost:3000"}, true},
      {"IPv4 loopback", {"http://127.0.0.1"}, true},
      {"IPv6 loopback", {"http://[::1]:8080"}, true},
      {"https localhost", {"https://localhost"}, true},
      {"file", {"file://"}, true},
      {"null", {"null"}, true},
      {"application page scheme", {"quenlow-app://localhost"}, true},
      {"not visible ASCII counts as absent", {"http://\xc3\xa9vil.example"}, true},
      {"first one decides (local)", {"http://localhost", "https://evil.example"}, true},
      {"longer host after localhost", {"http://localhost.evil.example"}, false},
      {"longer host after 127.0.0.1", {"http://127.0.0.1.evil.example:80"}, false},
      {"user part before localhost", {"http://localhost@evil.example"}, false},
      {"upper-case scheme", {"HTTP://localhost"}, false},
      {"other host", {"https://example.com"}, false},
      {"empty", {""}, false},
      {"Null in capitals", {"Null"}, false},
      {"scheme without slashes", {"quenlow-app:x"}, false},
      {"trailing blank", {"http://localhost "}, false},
      {"first one decides (foreign)", {"https://evil.example", "http://localhost"}, false},
  };
  test::McpSubscriber interface(fx, pong);
  for (const auto& c : cases) {
    std::vector<std::string> headers = {kAuth};
    // An empty entry is sent as a bare "Origin:" line, which is a header that is present but empty
    // and gets 403. An empty list sends no such line at all, and that passes.
    for (const auto& o : c.origins) headers.push_back(o.empty() ? "Origin:" : "Origin: " + o);
    auto reply = post(headers, kPing);
    if (c.passes) {
      EXPECT_EQ(reply.status, 200) << c.name << ": " << reply.body;
    } else {
      EXPECT_EQ(reply.status, 403) << c.name;
      // The reply repeats the first value unchanged, including the blank at the end in the
      // "trailing blank" case. front() is valid because the one case with an empty list expects to
      // pass and never gets here.
      EXPECT_EQ(reply.body, "origin not allowed: " + c.origins.front()) << c.name;
    }
  }
}

TEST_F(McpTest, BodiesAndTheOrderOfChecks) {
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::string body;
    int status;
    std::string answer;  // whole body, or a prefix when it ends in "…"
  };
  // Indexes count bytes from 0: in the first case six bytes come before \xff, so it is reported at
  // index 6. A sequence broken by a wrong byte tells how many bytes were bad, while one cut off by
  // the end of the body is called incomplete and gives no count.
  const std::string utf8 = "Request body didn't contain valid UTF-8: ";
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  // Each refusal shows which check ran first. \xff without a token gives 400, so UTF-8 comes
  // before the token; a lone { without a token gives 401 and with a foreign origin 403, so both of
  // those come before parsing. Whatever parses but holds no request with an id, such as [], 42 or
  // a null id, ends in 202 with an empty body.
  const std::vector<Case> cases = {
      {"bad byte",
       {kAuth},
       "{\"a\":\"\xff\"}",
       400,
       utf8 + "invalid utf-8 sequence of 1 bytes from index 6"},
      {"broken sequence",
       {kAuth},
       "{\"a\":\"\xe2\x82\"}",
       400,
       utf8 + "invalid utf-8 sequence of 2 bytes from index 6"},
      {"cut sequence at the end",
       {kAuth},
       "{}\xe2\x82",
       400,
       utf8 + "incomplete utf-8 byte sequence from index 2"},
      {"encoded surrogate",
       {kAuth},
       "\"\xed\xa0\x80\"",
       400,
       utf8 + "invalid utf-8 sequence of 1 bytes from index 1"},
      {"UTF-8 is checked before the token",
       {},
       "\xff",
       400,
       utf8 + "invalid utf-8 sequence of 1 bytes from index 0"},
      {"token before JSON", {}, "{", 401, "unauthorized"},
      {"origin before JSON",
       {kAuth, "Origin: https://evil.example"},
       "{",
       403,
       "origin not allowed: https://evil.example"},
      {"unfinished", {kAuth}, "{\"a\":", 400, "invalid JSON: …"},
      {"something after the value", {kAuth}, "{} x", 400, "invalid JSON: …"},
      {"empty", {kAuth}, "", 400, "invalid JSON: …"},
      {"NUL byte after the value",
       {kAuth},
       kPing + std::string(1, '\0') + "x",
       400,
       "invalid JSON: …"},
      {"nested too deep",
       {kAuth},
       too_deep,
       400,
       "invalid JSON: recursion limit exceeded at line 1, column 129"},
      {"nested to the limit", {kAuth}, deep_ok, 202, ""},
      {"nested 100,000 deep",
       {kAuth},
       std::string(100000, '[') + std::string(100000, ']'),
       400,
       "invalid JSON: recursion limit exceeded at line 1, column 129"},
      // A number the reader cannot hold is bad input like any other, not a fault of ours.
      {"number out of range",
       {kAuth},
       R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})",
       400,
       "invalid JSON: number overflow parsing '1e400'"},
      {"notification",
       {kAuth},
       R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
       202,
       ""},
      {"null id", {kAuth}, R"({"jsonrpc":"2.0","id":null,"method":"ping"})", 202, ""},
      {"batch of notifications", {kAuth}, R"([{"method":"a"},{"method":"b","id":null}])", 202, ""},
      {"empty batch", {kAuth}, "[]", 202, ""},
      {"bare value, blanks around", {kAuth}, " \n42\t ", 202, ""},
      {"id zero",
       {kAuth},
       R"({"jsonrpc":"2.0","id":0,"method":"ping"})",
       200,
       R"({"jsonrpc":"2.0","id":0,"result":{}})"},
      {"id as text",
       {kAuth},
       R"({"jsonrpc":"2.0","id":"a","method":"ping"})",
       200,
       R"({"jsonrpc":"2.0","id":"a","result":{}})"},
  };
  test::McpSubscriber interface(fx, pong);
  for (const auto& c : cases) {
    auto reply = post(c.headers, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    // The ellipsis is one character but three bytes in UTF-8, so its length is taken from the
    // string. For "invalid JSON: …" that leaves a prefix of 14 bytes, including the blank.
    const std::string ellipsis = "…";
    if (c.answer.size() >= ellipsis.size() && c.answer.ends_with(ellipsis)) {
      auto prefix = c.answer.substr(0, c.answer.size() - ellipsis.size());
      EXPECT_THAT(reply.body, ::testing::StartsWith(prefix)) << c.name;
      EXPECT_GT(reply.body.size(), prefix.size())
          << c.name << ": the reader's description is missing";
    } else {
      EXPECT_EQ(reply.body, c.answer) << c.name;
    }
    // Only a forwarded answer is JSON. Refusals, and also the empty 202 replies, are marked as
    // plain text.
    if (c.status == 200)
      EXPECT_EQ(reply.content_type, "application/json") << c.name;
    else
      EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8") << c.name;
  }
}

TEST_F(McpTest, RequestWithoutLengthHasAnEmptyBody) {
  // Not read until the client hangs up: the answer comes while the connection is open.
  auto reply = raw_exchange(
      port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAuth + "\r\nConnection: close\r\n\r\n");
  // The token is right and no origin is sent, so the 400 can only come from parsing: a request
  // with neither a length nor chunks is taken to have an empty body, and empty text is not JSON.
  EXPECT_EQ(reply.status, 400);
  EXPECT_THAT(reply.body, ::testing::StartsWith("invalid JSON: "));
}

TEST_F(McpTest, NotificationIsForwardedAndAcknowledgedAtOnce) {
  // Nobody answers: a request that waited would end in 504, not 202.
  test::McpSubscriber interface(fx, nullptr);
  const std::string body = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  auto first = post({kAuth}, body);
  auto second = post({kAuth}, body);
  EXPECT_EQ(first.status, 202);
  EXPECT_EQ(first.body, "");
  EXPECT_EQ(second.status, 202);
  auto heard = interface.wait_for(2);
  ASSERT_EQ(heard.size(), 2u);
  const std::regex id_form("[0-9a-f]{32}");
  for (const auto& p : heard) {
    EXPECT_TRUE(std::regex_match(p["requestId"].get<std::string>(), id_form)) << p.dump();
    // Compares the text and not the parsed values, so the order of keys counts too: requestId
    // comes before body, and the keys of the body stay as the client sent them.
    EXPECT_EQ(p.dump(), R"({"requestId":)" + p["requestId"].dump() + R"(,"body":)" + body + "}");
  }
  // The two bodies are the same, so the id must be made anew for each request and not derived from
  // its content.
  EXPECT_NE(heard[0]["requestId"], heard[1]["requestId"]);
}

TEST_F(McpTest, BatchIsAnsweredWithWhatTheInterfaceReturns) {
  const Json batch =
      Json::parse(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"x"}])");
  const Json answer = Json::parse(R"([{"jsonrpc":"2.0","id":1,"result":{"b":2,"a":1.5}}])");
  // The batch arrives as a single event, not one event per entry. Both captured values are
  // declared before the subscriber and so are destroyed after it, which keeps the references valid
  // for as long as it can call this.
  test::McpSubscriber interface(fx, [&](const Json& body) -> std::optional<Json> {
    EXPECT_EQ(body, batch);
    return answer;
  });
  auto reply = post({kAuth}, batch.dump());
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "application/json");
  // In the answer "b" stands before "a", so a server that sorted the keys or rebuilt the reply
  // would fail this comparison.
  EXPECT_EQ(reply.body, answer.dump());
}

TEST_F(McpTest, HundredRequestsWaitAtTheSameTime) {
  constexpr int n = 100;
  // Answers only once every request has arrived, so all of them wait together.
  test::McpSubscriber interface(fx, nullptr);
  // Sized before the threads start: each thread writes only its own element and the vector never
  // grows, so no lock is needed. The elements are read only after every thread has been joined.
  std::vector<HttpReply> replies(n);
  std::vector<std::thread> clients;
  // i is captured by value because the loop changes it while earlier threads are still running.
  for (int i = 0; i < n; ++i)
    clients.emplace_back([&, i] {
      replies[i] = post({kAuth}, Json{{"jsonrpc", "2.0"}, {"id", i}, {"method", "ping"}}.dump());
    });
  auto heard = interface.wait_for(n);
  ASSERT_EQ(heard.size(), static_cast<std::size_t>(n));
  // Events may arrive in any order, so each answer takes its id from the body it belongs to.
  // Client 37 must then read {"id":37}; an answer handed to the wrong waiting request would show
  // up as a different number.
  for (const auto& p : heard) {
    auto out = fx.call("mcp_respond",
                       {{"requestId", p["requestId"]}, {"response", {{"id", p["body"]["id"]}}}});
    EXPECT_TRUE(out.ok()) << out.error().dump();
  }
  for (auto& t : clients) t.join();
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(replies[i].status, 200) << i;
    EXPECT_EQ(replies[i].body, Json({{"id", i}}).dump()) << i;
  }
}

TEST_F(McpTest, UnansweredRequestEndsInGatewayTimeout) {
  // Replaces the ten seconds from SetUp, so the wait for an answer that never comes is short. The
  // post below blocks until this limit has run out.
  mcp::testing::set_answer_limit(std::chrono::milliseconds(200));
  test::McpSubscriber interface(fx, nullptr);
  auto reply = post({kAuth}, kPing);
  EXPECT_EQ(reply.status, 504);
  EXPECT_EQ(reply.body, "renderer did not respond in time");
  auto heard = interface.payloads();
  ASSERT_EQ(heard.size(), 1u);
  // The id was valid until the timeout, so no_pending here shows that the entry is removed when
  // the wait ends and does not pile up.
  auto late = fx.call("mcp_respond", {{"requestId", heard[0]["requestId"]}, {"response", 1}});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().dump(),
            R"({"code":"no_pending","message":"No pending MCP request with that id"})");
}

TEST_F(McpTest, FailedForwardAnswers500AndForgetsTheRequest) {
  std::string id;
  // The id is stored before the throw, so the test can later ask about the very request that
  // failed. The server has to catch the exception, and its text becomes the end of the 500 reply.
  int listener = fx.host().listen("mcp://request", [&](const Json& payload) {
    id = payload["requestId"];
    throw std::runtime_error("event layer is gone");
  });
  auto reply = post({kAuth}, kPing);
  // The listener holds a reference to the local id, so it must be removed before this function
  // returns; the host lives longer than the test body.
  fx.host().unlisten(listener);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "failed to forward request: event layer is gone");
  auto late = fx.call("mcp_respond", {{"requestId", id}, {"response", 1}});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error()["code"], "no_pending");
}

TEST_F(McpTest, StopFreesThePortAtOnceWhileRequestsInFlightFinish) {
  // Long enough for the stop, the checks and the restart below to happen while the request is
  // still waiting, yet short enough that the join at the end does not take long.
  mcp::testing::set_answer_limit(std::chrono::milliseconds(1500));
  test::McpSubscriber interface(fx, nullptr);
  HttpReply in_flight;
  std::thread waiting([&] { in_flight = post({kAuth}, kPing); });
  // Waiting for the event proves that the request has been accepted and is pending. Without it
  // mcp_stop could run before the client had even connected.
  auto heard = interface.wait_for(1);
  ASSERT_EQ(heard.size(), 1u);

  EXPECT_EQ(fx.call("mcp_stop").value(), nullptr);
  EXPECT_FALSE(test::can_connect(port)) << "the listener must be closed when mcp_stop answers";
  EXPECT_EQ(fx.call("mcp_running").value(), nullptr);
  auto stopped = fx.call("mcp_respond", {{"requestId", heard[0]["requestId"]}, {"response", 1}});
  EXPECT_EQ(stopped.error().dump(),
            R"({"code":"not_running","message":"MCP server is not running"})");

  auto again = start();
  ASSERT_TRUE(again.ok()) << again.error().dump();
  EXPECT_EQ(again.value(), port);
  // The old request is still waiting at this point, yet its id is unknown: pending requests belong
  // to the server that took them and are not passed on to its successor. That is why the request
  // can only end in the 504 checked below.
  auto old_id = fx.call("mcp_respond", {{"requestId", heard[0]["requestId"]}, {"response", 1}});
  EXPECT_EQ(old_id.error()["code"], "no_pending") << "a new server starts with no pending requests";

  waiting.join();
  EXPECT_EQ(in_flight.status, 504);
  EXPECT_EQ(in_flight.body, "renderer did not respond in time");
}

TEST_F(McpTest, ServerSlotCommands) {
  // Turns an outcome into one string, with "ok " in front of a success, so that a value and an
  // error can never compare equal. Errors come in two shapes: the server's own are objects with a
  // code, while argument errors are plain JSON strings.
  auto record = [](const Outcome& o) {
    return o.ok() ? std::string("ok ") + o.value().dump() : o.error().dump();
  };
  const std::string running =
      R"({"code":"already_running","message":"MCP server is already running. Stop it first."})";
  EXPECT_EQ(fx.call("mcp_running").value(), port);
  EXPECT_EQ(record(start()), running);
  EXPECT_EQ(record(start("")), running) << "the running check comes first";
  EXPECT_EQ(record(fx.call("mcp_stop")), "ok null");
  EXPECT_EQ(record(fx.call("mcp_stop")), "ok null");
  EXPECT_EQ(record(fx.call("mcp_running")), "ok null");
  EXPECT_EQ(
      record(start("")),
      R"({"code":"empty_token","message":"Refusing to start the MCP server without an access token."})");
  EXPECT_EQ(record(fx.call("mcp_running")), "ok null");
  // A null response is a valid argument, so the call gets as far as the server check. Leaving the
  // key out, as at the end of this test, is refused as an argument error instead.
  EXPECT_EQ(record(fx.call("mcp_respond", {{"requestId", "x"}, {"response", nullptr}})),
            R"({"code":"not_running","message":"MCP server is not running"})");
  EXPECT_EQ(record(start("   ")), "ok " + std::to_string(port)) << "a token of blanks is a token";
  EXPECT_EQ(record(fx.call("mcp_respond", {{"requestId", "x"}, {"response", nullptr}})),
            R"({"code":"no_pending","message":"No pending MCP request with that id"})");
  // The server is running again here, so already_running would be the answer if the command itself
  // had been reached. Arguments are therefore decoded first, and 70000 does not fit a 16-bit port,
  // whose highest value is 65535.
  EXPECT_EQ(
      record(fx.call("mcp_start", {{"port", 70000}, {"token", "t"}})),
      R"("invalid args `port` for command `mcp_start`: invalid value: integer `70000`, expected u16")");
  EXPECT_EQ(
      record(fx.call("mcp_respond", {{"requestId", "x"}})),
      R"("invalid args `response` for command `mcp_respond`: command mcp_respond missing required key response")");
}

TEST_F(McpTest, PortInUseFailsToBind) {
  // The fixture's own server holds the port, so it has to let go before a plain socket can take
  // its place. That socket stays open until start() has returned, or the bind would succeed.
  fx.call("mcp_stop");
  int other = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(other, 1), 0);
  auto out = start();
  ::close(other);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().dump(),
            Json({{"code", "bind_failed"},
                  {"message", "Could not bind to 127.0.0.1:" + std::to_string(port) +
                                  ": Address already in use"}})
                .dump());
  EXPECT_EQ(fx.call("mcp_running").value(), nullptr) << "a failed start stores nothing";
}

TEST_F(McpTest, OtherPathsAndMethods) {
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // The path is looked at before the method: an unknown path gives 404 for GET and POST alike, and
  // a known path with the wrong method gives 405. "/mcp/" is a different path from "/mcp". No
  // token is sent, so these answers do not depend on one.
  const std::vector<Case> cases = {
      {"GET", "/other", 404}, {"POST", "/other", 404},  {"POST", "/mcp/", 404},
      {"GET", "/mcp", 405},   {"POST", "/", 405},       {"PUT", "/mcp", 405},
      {"DELETE", "/", 405},   {"OPTIONS", "/mcp", 405}, {"TRACE", "/", 405},
      {"HEAD", "/", 200},
  };
  for (const auto& c : cases) {
    std::string request =
        std::string(c.method) + " " + c.path +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    auto reply = raw_exchange(port, request);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
  }
}

TEST_F(McpTest, BodySizeLimit) {
  test::McpSubscriber interface(fx, nullptr);
  const std::string too_long = "Failed to buffer the request body: length limit exceeded";
  // A bare array padded with blanks: valid JSON that expects no answer.
  auto padded = [](std::size_t size) { return "[]" + std::string(size - 2, ' '); };

  // The limit is inclusive: a body of exactly this size is still read and parsed, and one more
  // byte gives 413.
  auto at_limit = post({kAuth}, padded(mcp::kMaxBodyBytes));
  EXPECT_EQ(at_limit.status, 202);

  auto over = post({kAuth}, padded(mcp::kMaxBodyBytes + 1));
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, too_long);
  auto over_without_token = post({}, padded(mcp::kMaxBodyBytes + 1));
  EXPECT_EQ(over_without_token.status, 413) << "the body is read before the token is checked";

  // A chunked body has no length to refuse up front: it is cut off at the limit.
  std::string chunked = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAuth +
                        "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::string piece(64 * 1024, ' ');
  // Holds the chunk's size line, which HTTP wants in hexadecimal: 64 * 1024 is written as 10000.
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  // Because the test is <= and counts what was sent before the current piece, the loop always ends
  // with a total above the limit, even when the limit is an exact multiple of the piece size.
  for (std::size_t sent = 0; sent <= mcp::kMaxBodyBytes; sent += piece.size())
    chunked += size_line + piece + "\r\n";
  // The closing chunk makes the request well formed, so its size is the only reason left to refuse
  // it.
  chunked += "0\r\n\r\n";
  auto over_chunked = raw_exchange(port, chunked);
  EXPECT_EQ(over_chunked.status, 413);
  EXPECT_EQ(over_chunked.body, too_long);

  // The server goes on serving.
  EXPECT_EQ(post({kAuth}, "[]").status, 202);
}

// MSG_NOSIGNAL turns a write to a closed connection into an ordinary error; otherwise SIGPIPE
// would end the whole test process. The result is not looked at, so a closed connection is noticed
// by reading, as still_open does.
void send_all(int fd, const std::string& bytes) {
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);  // the server may have closed it
}

// Reads what has arrived without waiting; false once the server has closed the connection.
bool still_open(int fd, std::string& got) {
  char buf[4096];
  // Drains the socket until recv has nothing more to give. A return of 0 means the server closed
  // in good order, and -1 with EAGAIN means the connection is open but quiet. Other errors, such
  // as a reset, count as closed.
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

TEST_F(McpTest, SlowClientsHoldNoConnectionThread) {
  // More connections than the server has connection threads, each sending its head a line
  // at a time, every line well within any per-read timeout. Some of them first finish a
  // request on the same connection and keep it alive.
  constexpr int kSlow = 1100;
  constexpr int kKeptAlive = 50;
  // All 1100 sockets stay open at once until the end of the test, so the process must be allowed
  // more file descriptors than that.
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    int fd = test::connect_loopback(port);
    ASSERT_GE(fd, 0) << i;
    slow.push_back(fd);
  }
  for (int i = 0; i < kKeptAlive; ++i)
    send_all(slow[i], "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  for (int i = 0; i < kKeptAlive; ++i) {
    std::string got;
    // Bounds each blocking recv to ten seconds, so a server that never answers fails the assertion
    // below and does not hang the test. The reply may come in several pieces, hence the loop that
    // collects it.
    timeval tv{10, 0};
    ::setsockopt(slow[i], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[512];
    while (got.find("quenlow MCP server") == std::string::npos) {
      ssize_t n = ::recv(slow[i], buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_THAT(got, ::testing::HasSubstr("quenlow MCP server")) << i;
  }

  std::atomic<bool> done{false};
  std::atomic<bool> gave_up{false};
  // Sends each connection a request line and then one more header line about every 200 ms, but
  // never the blank line that would end the head. The 20-second bound ends the thread even if the
  // real client never gets its answer.
  std::thread dribble([&] {
    for (int fd : slow) send_all(fd, "POST /mcp HTTP/1.1\r\n");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int line = 0; !done; ++line) {
      if (std::chrono::steady_clock::now() > until) {
        gave_up = true;
        break;
      }
      for (int fd : slow) send_all(fd, "X-Line-" + std::to_string(line) + ": 1\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // Time for the server to take up every slow connection before the real client comes.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  test::McpSubscriber interface(fx, pong);
  auto reply = raw_exchange(port, raw_post({kAuth}, kPing), 15);
  // Must be read before done is set. It shows that the slow clients were still sending when the
  // reply came; had they given up earlier, a quick answer would prove nothing.
  const bool while_slow_ones_sent = !gave_up;
  done = true;
  // Joined before the sockets are closed, because the thread still writes to them and a closed
  // descriptor number can be given to something else.
  dribble.join();
  for (int fd : slow) ::close(fd);

  EXPECT_EQ(reply.status, 200) << "a correct request must not wait behind slow clients";
  EXPECT_EQ(reply.body, R"({"jsonrpc":"2.0","id":1,"result":{}})");
  EXPECT_TRUE(while_slow_ones_sent);
  EXPECT_EQ(interface.payloads().size(), 1u) << "no slow request reached the interface";
}

TEST_F(McpTest, RequestNotReadWithinItsDeadlineIsClosedWithoutAnAnswer) {
  // The server from SetUp is already running, so it is stopped and started again to have one that
  // begins with the new deadline.
  mcp::testing::set_read_deadline(std::chrono::milliseconds(300));
  fx.call("mcp_stop");
  ASSERT_TRUE(start().ok());
  test::McpSubscriber interface(fx, pong);
  struct Case {
    const char* name;
    std::string first;
    std::string rest;  // sent one byte every 50 ms: never all of it within the deadline
  };
  // The announced length of 40 is exactly that of the body in the last case. At one byte every 50
  // ms that body needs about two seconds, so only some six bytes can arrive within the 300 ms.
  const std::string head =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAuth + "\r\nContent-Length: 40\r\n\r\n";
  const std::vector<Case> cases = {
      {"nothing sent", "", std::string()},
      {"head sent slowly", "POST /mcp HTTP/1.1\r\n", std::string(200, 'x')},
      {"head line by line", "",
       "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAuth + "\r\nX-A: 1\r\nX-B: 2\r\nX-C: 3\r\n"},
      {"body sent slowly", head, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"},
  };
  for (const auto& c : cases) {
    int fd = test::connect_loopback(port);
    ASSERT_GE(fd, 0);
    send_all(fd, c.first);
    std::string got;
    bool closed = false;
    // Ends the loop after five seconds if the server never closes, and the case then fails through
    // closed. This is far longer than the deadline, so a slow machine does not fail by itself.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (std::size_t i = 0; std::chrono::steady_clock::now() < guard; ++i) {
      if (!still_open(fd, got)) {
        closed = true;
        break;
      }
      // Each byte would restart a timeout that counts from the last read, so these cases pass only
      // if the deadline covers the request as a whole.
      if (i < c.rest.size()) send_all(fd, c.rest.substr(i, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
    EXPECT_TRUE(closed) << c.name;
    EXPECT_EQ(got, "") << c.name << ": no answer";
  }
  EXPECT_EQ(interface.payloads().size(), 0u);
  EXPECT_EQ(post({kAuth}, kPing).status, 200) << "a request sent whole is served as before";
}

TEST(McpFraming, TellsWhenARequestHasArrivedWhole) {
  using mcp::RequestFrame;
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: h\r\n";
  const std::string length5 = head + "Content-Length: 5\r\n\r\n";
  const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    RequestFrame::Kind kind;
    std::size_t length;  // Whole only
  };
  // Partial means that more bytes are needed, Whole that the request ends at the given length, and
  // Unsure that the end cannot be worked out or a limit is passed. Whole counts head and body but
  // not what follows: with "abcdeGET" only five body bytes are included. Chunks count with their
  // size lines, so the first chunked case adds 27 bytes to the head.
  const std::vector<Case> cases = {
      {"nothing yet", "", RequestFrame::Partial, 0},
      {"request line only", "GET / HTTP/1.1\r\n", RequestFrame::Partial, 0},
      {"head without a body", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", RequestFrame::Whole, 27},
      {"lines ending in a bare line feed do not end the head", head + "\n\n", RequestFrame::Partial,
       0},
      {"body on its way", length5 + "abc", RequestFrame::Partial, 0},
      {"body whole", length5 + "abcde", RequestFrame::Whole, length5.size() + 5},
      {"the next request behind it", length5 + "abcdeGET", RequestFrame::Whole, length5.size() + 5},
      {"length in capitals, blanks around", head + "CONTENT-LENGTH:  2 \r\n\r\nab",
       RequestFrame::Whole, head.size() + 25},
      {"only the first length counts", head + "Content-Length: 1\r\nContent-Length: 9\r\n\r\nx",
       RequestFrame::Whole, head.size() + 41},
      {"length not a number", head + "Content-Length: 5x\r\n\r\n", RequestFrame::Unsure, 0},
      {"length over the body limit", head + "Content-Length: 101\r\n\r\n", RequestFrame::Unsure, 0},
      {"chunks whole", chunked + "5\r\nhello\r\n3;x=1\r\nabc\r\n0\r\n\r\n", RequestFrame::Whole,
       chunked.size() + 27},
      {"chunks with a trailer", chunked + "1\r\na\r\n0\r\nX-T: 1\r\n\r\n", RequestFrame::Whole,
       chunked.size() + 19},
      {"chunk on its way", chunked + "5\r\nhel", RequestFrame::Partial, 0},
      {"last chunk, no end yet", chunked + "0\r\n", RequestFrame::Partial, 0},
      {"chunk size not hexadecimal", chunked + "zz\r\n", RequestFrame::Unsure, 0},
      {"chunk not followed by its line end", chunked + "1\r\nab\r\n", RequestFrame::Unsure, 0},
      {"chunks over the body limit", chunked + "65\r\n", RequestFrame::Unsure, 0},
      {"other transfer encoding", head + "Transfer-Encoding: gzip\r\n\r\n", RequestFrame::Unsure,
       0},
      {"head over its limit", "GET / HTTP/1.1\r\nX: " + std::string(300, 'a'), RequestFrame::Unsure,
       0},
  };
  for (const auto& c : cases) {
    // The limits are 256 bytes for the head and 100 for the body, small enough for short cases. A
    // length of 101 passes the second one, and so does the chunk size 65, which is hexadecimal for
    // 101.
    auto frame = mcp::frame_request(c.bytes, 256, 100);
    EXPECT_EQ(frame.kind, c.kind) << c.name;
    if (c.kind == RequestFrame::Whole) {
      EXPECT_EQ(frame.length, c.length) << c.name;
    }
  }
  // The three body bytes are left out on purpose: a client that sends this header may hold its
  // body back until it is told to continue, so the flag has to be set from the head alone.
  EXPECT_TRUE(
      mcp::frame_request(head + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n", 256, 100)
          .continue_expected);
  EXPECT_FALSE(mcp::frame_request(length5, 256, 100).continue_expected);
}

TEST(McpOrigin, AuthorityIsCutAtPathPortAndBracket) {
  struct Case {
    const char* origin;
    bool local;
  };
  // What follows the host, be it a path or a port, does not count, and an IPv6 address is read up
  // to its closing bracket, so [::2] is told apart from [::1]. An http origin needs a host,
  // whereas the application scheme passes with nothing after its slashes.
  const std::vector<Case> cases = {
      {"http://localhost/path", true},
      {"https://127.0.0.1:443/x", true},
      {"http://[::1]", true},
      {"http://[::2]:80", false},
      {"http://", false},
      {"https:/localhost", false},
      {"nul", false},
      {"file:/x", false},
      {"quenlow-app://", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mcp::is_local_origin(c.origin), c.local) << c.origin;
}

}  // namespace
