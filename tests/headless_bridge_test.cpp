// The headless backend's HTTP face, as the interface and the end-to-end tests reach it.
#include "platform/headless/http_bridge.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "core/json_text.h"
#include "support/testing.h"

using namespace quenlow;

namespace {

class Bridge : public ::testing::Test {
 protected:
  Bridge() : bridge(fx.platform(), token) {
    fx.host().commands().add("echo", Runs::Main,
                             [](const Args& a, CallContext&) { return done(a.raw()); });
    fx.platform().attach(fx.host(), nullptr);
    port = bridge.start();
  }
  ~Bridge() override { bridge.stop(); }

  httplib::Result invoke(const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    return client.Post("/__ipc/invoke?token=" + token, body, "application/json");
  }

  test::HostFixture fx;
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
  auto res = invoke(R"({"cmd":"echo","args":{"a":)" + at_limit + "}}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(Json::parse(res->body).contains("ok"));
}

TEST_F(Bridge, EveryRegisteredSchemeIsServedUnderItsName) {
  for (const std::string scheme : {"first-scheme", "second"}) {
    fx.platform().schemes().add(scheme, [scheme](const std::string& uri) {
      return platform::SchemeResponse{
          uri.rfind(scheme + "://", 0) == 0 ? 200 : 500,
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
