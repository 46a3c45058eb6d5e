// The headless backend's HTTP face, as the interface and the end-to-end tests reach it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "platform/headless/http_bridge.h"
#include "support/testing.h"

using namespace quenlow;

namespace {

// Runs a bridge over a new host for each test and talks to it through a real loopback port, so
// routing, token check and answer text are tested as a client meets them. Some tests add commands
// that capture their locals by reference, so no call may still be running when a test body
// returns.
class Bridge : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, fx, token, bridge, whatever the order
  // here. Moving token below bridge would hand the bridge a string that is not yet constructed.
  // The port is known only once start() has returned.
  Bridge() : bridge(fx.platform(), token) {
    fx.host().commands().add("echo", Runs::Main,
                             [](const Args& a, CallContext&) { return done(a.raw()); });
    fx.platform().attach(fx.host(), nullptr);
    port = bridge.start();
  }
  ~Bridge() override { bridge.stop(); }

  // Each call opens its own client, so no connection passes from one call to the next. The result
  // is empty when no HTTP answer came, so callers test it before they read it.
  httplib::Result invoke(const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    return client.Post("/__ipc/invoke?token=" + token, body, "application/json");
  }

  // The capability list refuses one service, so a test can see it refused.
  test::HostFixture fx{
      [](const std::string&, const std::string& cmd) { return cmd != "plugin:refused|call"; }};
  const std::string token = platform::random_token();
  platform::HttpBridge bridge;
  int port = 0;
};

}  // namespace

TEST_F(Bridge, CallsThatCannotBeReadAnswerTheCallersError) {
  struct Case {
    std::string name;
    std::string body;
    std::string error;  // the start of the answer's "err"
  };
  // The brackets balance, so depth is the only thing wrong. The text before them is 26 characters
  // long and opens two objects, so column 153 is the 127th bracket and the 129th level, one more
  // than the 128 allowed.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const auto& c : std::vector<Case>{
           {"nested 100,000 deep", R"({"cmd":"echo","args":{"a":)" + deep + "}}",
            "malformed call: recursion limit exceeded at line 1, column 153"},
           {"a number out of range", R"({"cmd":"echo","args":{"n":1e400}})",
            "malformed call: number overflow"},
           {"no JSON", "{", "malformed call: parse error at line 1, column 2"},
           {"no command", R"({"args":{}})", "malformed call: expected"},
       }) {
    SCOPED_TRACE(c.name);
    auto res = invoke(c.body);
    ASSERT_TRUE(res) << "the host must answer, not go down";
    EXPECT_EQ(res->status, 400);
    Json answer = Json::parse(res->body);
    ASSERT_TRUE(answer.contains("err")) << res->body;
    EXPECT_EQ(answer["err"].get<std::string>().rfind(c.error, 0), 0u) << answer["err"];
  }
  // Still serving, and a call nested to the limit goes through.
  std::string at_limit = std::string(126, '[') + std::string(126, ']');
  // 126 arrays inside the two objects make exactly 128 levels.
  auto res = invoke(R"({"cmd":"echo","args":{"a":)" + at_limit + "}}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(Json::parse(res->body).contains("ok"));
}

TEST_F(Bridge, EveryRegisteredSchemeIsServedUnderItsName) {
  for (const std::string scheme : {"first-scheme", "second"}) {
    // The bridge is already running here, so a scheme added after the start must be found too. A
    // handler answers 500 to an address without its own prefix, which makes a request sent to the
    // wrong scheme show in the status.
    fx.platform().schemes().add(scheme, [scheme](const std::string& uri) {
      return platform::SchemeResponse{uri.rfind(scheme + "://", 0) == 0 ? 200 : 500,
                                      {{"Content-Type", "text/plain"}, {"X-Scheme", scheme}},
                                      "asked for " + uri};
    });
  }
  httplib::Client client("127.0.0.1", port);
  for (const std::string scheme : {"first-scheme", "second"}) {
    auto res = client.Get("/" + scheme + "/some/thing.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "asked for " + scheme + "://some/thing.txt");
    EXPECT_EQ(res->get_header_value("X-Scheme"), scheme);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain");
  }
}

// Answers go out as the one reply text both bridges send: a prewritten answer as it is, a tree
// with invalid UTF-8 replaced.
TEST_F(Bridge, AnswersAreSentAsTheirReplyText) {
  fx.host().commands().add("prewritten", Runs::Async, [](const Args&, CallContext&) {
    // raw() pieces go out untouched, while string() adds the quotes, escapes the inner one and
    // turns the lone 0xFF byte into U+FFFD. U+2028 stays as it is, since JSON allows it unescaped.
    JsonText t;
    t.raw("[{\"t\":");
    t.string("\u2028 \"\xFF");
    t.raw("}]");
    return done(t.take());
  });
  fx.host().commands().add("invalid", Runs::Main,
                           [](const Args&, CallContext&) { return done(Json("a\xFF")); });
  auto res = invoke(R"({"cmd":"prewritten","args":{}})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"ok\":[{\"t\":\"\u2028 \\\"\xEF\xBF\xBD\"}]}");
  res = invoke(R"({"cmd":"invalid","args":{}})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"ok\":\"a\xEF\xBF\xBD\"}");
}

namespace {

// Every byte value, in an order that is not the plain count (a shifted or cut body shows).
std::string all_byte_values(std::size_t size) {
  std::string out(size, '\0');
  // A fixed start gives the same bytes on each run. It must not be zero, because the shifts and
  // xors below would then yield zero for good.
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // The first 256 bytes count from 0 to 255, so each value occurs once size is at least 256;
    // after that the low byte of x is taken.
    out[i] = static_cast<char>(i < 256 ? i : x & 0xff);
  }
  return out;
}

}  // namespace

// The body holds the raw bytes, and the query holds the rest of the call: the command, the other
// arguments and the key under which the command finds the body.
TEST_F(Bridge, AByteArgumentTravelsAsTheBodyThroughTheSameChecks) {
  std::mutex m;
  std::vector<std::uint8_t> received;
  Json other;
  int ran = 0;
  fx.host().commands().add("take_bytes", Runs::Main, [&](const Args& a, CallContext& ctx) {
    const ByteArg arg = a.bytes("bytes");
    auto bytes = arg.span();
    std::lock_guard lock(m);
    // Copied out so that the test can compare the bytes after the call has answered.
    received.assign(bytes.begin(), bytes.end());
    other = {{"ext", a.text("ext")}, {"label", ctx.label}};
    ++ran;
    return done(Json{{"byteSize", bytes.size()}});
  });
  const std::string big = all_byte_values(3 << 20);
  // The args value is the percent-encoded form of {"ext":"png"}.
  const std::string query = "&cmd=take_bytes&key=bytes&args=%7B%22ext%22%3A%22png%22%7D";
  struct Case {
    std::string name;
    std::string path;
    std::string body;
    int status;
    Json answer;  // the whole answer
  };
  const std::string path = "/__ipc/invoke-bytes?token=" + token;
  const std::string too_large = "the body is larger than 16777216 bytes";
  // The limit is 16 << 20 = 16777216 bytes and is itself accepted. The wrong token has the right
  // length, so only its content gives it away. The refused service answers 200 with an err,
  // because that call could be read and the refusal is its result, while the 4xx cases turn down
  // the request itself.
  for (const auto& c : std::vector<Case>{
           {"a few MiB of every byte value",
            path + "&label=capture" + query,
            big,
            200,
            {{"ok", {{"byteSize", big.size()}}}}},
           {"no body", path + query, "", 200, {{"ok", {{"byteSize", 0}}}}},
           {"the limit itself",
            path + query,
            std::string(16 << 20, 'x'),
            200,
            {{"ok", {{"byteSize", 16 << 20}}}}},
           {"one byte over the limit",
            path + query,
            std::string((16 << 20) + 1, 'x'),
            413,
            {{"err", too_large}}},
           {"a wrong token",
            "/__ipc/invoke-bytes?token=" + std::string(token.size(), '0') + query,
            big,
            401,
            {{"err", "unauthorized"}}},
           {"no token",
            "/__ipc/invoke-bytes?cmd=take_bytes&key=bytes",
            "abc",
            401,
            {{"err", "unauthorized"}}},
           {"args that are no object",
            path + "&cmd=take_bytes&key=bytes&args=%5B%5D",
            "abc",
            400,
            {{"err", "malformed call: args must be an object"}}},
           {"no key",
            path + "&cmd=take_bytes",
            "abc",
            400,
            {{"err", "malformed call: expected the query's cmd and key"}}},
           {"a body of another size than the call names",
            path + query + "&size=10",
            "abc",
            400,
            {{"err", "malformed call: the body has 3 bytes, the call names 10"}}},
           {"a service the capability list refuses",
            path + "&cmd=plugin%3Arefused%7Ccall&key=bytes",
            "abc",
            200,
            {{"err", "Command plugin:refused|call not allowed by ACL"}}},
       }) {
    SCOPED_TRACE(c.name);
    const int ran_before = ran;
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    auto res = client.Post(c.path, c.body, "application/octet-stream");
    ASSERT_TRUE(res) << "the host must answer, not drop the connection";
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(Json::parse(res->body), c.answer);
    const bool accepted = c.answer.contains("ok");
    EXPECT_EQ(ran, ran_before + (accepted ? 1 : 0)) << "a refused call must not run the command";
    if (accepted) {
      std::lock_guard lock(m);
      ASSERT_EQ(received.size(), c.body.size());
      // The cast matters where char is signed: a sent 0xFF would be -1 there and would not equal
      // the received 255.
      EXPECT_TRUE(
          std::equal(received.begin(), received.end(), c.body.begin(),
                     [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
          << "the bytes must arrive exactly as sent";
      EXPECT_EQ(other["ext"], "png");
      EXPECT_EQ(other["label"],
                c.path.find("label=capture") != std::string::npos ? "capture" : "main");
    }
  }
}

// Uses a raw socket because an HTTP client would announce the length it really sends. Shutting
// down only the sending side lets the server see the end of the input while its answer can still
// be read.
TEST_F(Bridge, ABodyCutOffOnItsWayRunsNothing) {
  int ran = 0;
  fx.host().commands().add("take_bytes", Runs::Main, [&](const Args&, CallContext&) {
    ++ran;
    return done();
  });
  // The peer names 1,000 bytes, sends 10 and stops sending.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string request = "POST /__ipc/invoke-bytes?token=" + token +
                              "&cmd=take_bytes&key=bytes HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Length: 1000\r\n\r\n0123456789";
  ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buf[4096];
  // Ends when the server closes the connection (0) or on an error (-1), so the checks below come
  // after the exchange is over.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    answer.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // The library may close such a connection without an answer; it never answers success.
  EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  EXPECT_EQ(ran, 0) << "a cut body must not reach the command";
}
