/*
 * Tests the browser sign-in, its separate steps, and the checks of keys and models against fake
 * HTTP servers. A sign-in test runs the command on another thread, waits for it to ask for the
 * browser, takes the callback port from the address it wanted to open and plays the browser
 * itself; the command then trades the code for a key at the fake provider. Endpoints, trusted
 * roots and the callback wait are swapped through testing hooks and put back afterwards. A fake's
 * reply has to be set before the request it should answer.
 */
#include "providers/oauth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "core/json.h"
#include "http/testing.h"
#include "providers/callback.h"
#include "providers/testing.h"
#include "support/fake_http.h"
#include "support/testing.h"

using namespace quenlow;
using namespace std::chrono_literals;
using test::FakeServer;

namespace {

// A fake provider that answers every request with the reply set last.
class ScriptedProvider {
 public:
  ScriptedProvider() { init(); }
  explicit ScriptedProvider(const test::TlsIdentity& tls) : server_(tls) { init(); }
  void reply(int status, std::string body) {
    // The handlers run on the server's threads while the test sets replies, so the lock keeps a
    // status together with its body.
    std::lock_guard lock(m_);
    status_ = status;
    body_ = std::move(body);
  }
  std::string base() const { return server_.base(); }
  std::vector<test::RecordedRequest> requests() const { return server_.requests(); }
  std::size_t request_count() const { return server_.request_count(); }

 private:
  void init() {
    // The handler keeps a pointer to this object, which must therefore stay where it was built;
    // the mutex member already rules out copies and moves.
    auto answer = [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m_);
      res.status = status_;
      res.set_content(body_, "application/json");
    };
    // The pattern matches any path, so a request to a wrong address is answered too. Tests notice
    // it only by looking at the recorded target.
    server_.routes().Get(R"(.*)", answer);
    server_.routes().Post(R"(.*)", answer);
    // Started last, when both routes are in place.
    server_.start();
  }
  FakeServer server_;
  std::mutex m_;
  int status_ = 200;
  std::string body_ = "{}";
};

// Nothing listens on the port, so a connection fails before any HTTP is spoken.
std::string dead_base() { return "http://127.0.0.1:" + std::to_string(test::closed_port()); }

// The shape in which the sign-in, probe and model commands report an error, unlike the bare string
// of the notes export.
Json error_record(const std::string& code, const std::string& message) {
  return Json{{"code", code}, {"message", message}};
}

// The query pairs of an address, decoded, in order.
std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& url) {
  std::vector<std::pair<std::string, std::string>> out;
  auto q = url.find('?');
  // No query gives no pairs, which callback_port() turns into port 0.
  if (q == std::string::npos) return out;
  std::string rest = url.substr(q + 1);
  std::size_t at = 0;
  // The bound is inclusive, so an empty last piece still counts: "?a=1&" gives ("a", "1") and then
  // ("", ""). The loop ends at the break, once no further '&' is found.
  while (at <= rest.size()) {
    auto amp = rest.find('&', at);
    std::string pair = rest.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    auto eq = pair.find('=');
    // Without '=' the whole piece is the name and the value is empty. The flag makes the decoder
    // turn '+' into a space, as form encoding asks.
    out.emplace_back(
        httplib::detail::decode_url(pair.substr(0, eq), true),
        eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

int port_of(const std::string& callback_url) {
  auto colon = callback_url.rfind(':');
  return std::stoi(callback_url.substr(colon + 1));
}

struct Page {
  // Stays 0 when no answer came at all, which no HTTP status can be mistaken for.
  int status = 0;
  std::string content_type, body;
};

Page browser_get(int port, const std::string& target, const std::string& method = "GET") {
  httplib::Client c("127.0.0.1", port);
  // Both limits keep a listener that never answers from hanging the test run.
  c.set_connection_timeout(2);
  c.set_read_timeout(5);
  c.set_url_encode(false);  // the target goes out exactly as a browser would send it
  auto res = method == "POST" ? c.Post(target.c_str(), "", "text/plain") : c.Get(target.c_str());
  if (!res) return {};
  return {res->status, res->get_header_value("Content-Type"), res->body};
}

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    providers::register_commands(fx.host());
    // Only the API base is replaced. The page for the browser keeps its real address, which the
    // tests compare, while the fixture's platform merely logs the request to open it.
    auto ep = providers::product_endpoints();
    ep.openrouter_api = provider.base();
    providers::testing::use_endpoints(ep);
  }
  void TearDown() override {
    providers::testing::restore_endpoints();
    providers::testing::restore_callback_wait();
  }

  std::future<Outcome> start_sign_in() {
    // The async policy is needed: the command blocks until the callback arrives, and a deferred
    // call would not start before get(), after the test had already waited for the browser. The
    // future's destructor also waits, so a test that leaves early still lets the command finish
    // before the fixture goes.
    return std::async(std::launch::async, [this] { return fx.call("oauth_connect_openrouter"); });
  }

  // The address the command asked the opener to show, once it did.
  Json opened() {
    // Polls for up to 500 times 10 ms, about 5 seconds, as the command reaches the opener at its
    // own pace on another thread.
    for (int i = 0; i < 500; ++i) {
      for (const auto& e : fx.platform().log())
        if (e.value("call", "") == "opener.open_url") return e;
      std::this_thread::sleep_for(10ms);
    }
    // The fatal assertions of the test library work only in functions that return void, so this
    // records the failure and goes on. Reading "url" as a string from the empty object then
    // throws.
    ADD_FAILURE() << "the browser was never asked to open";
    return Json::object();
  }

  int callback_port() {
    // Relies on callback_url being the first pair of the address, which CodeIsExchangedForTheKey
    // checks by name.
    auto pairs = query_pairs(opened()["url"].get<std::string>());
    return pairs.empty() ? 0 : port_of(pairs[0].second);
  }

  test::HostFixture fx;
  ScriptedProvider provider;
};

}  // namespace

TEST(Pkce, VerifierAndChallenge) {
  // RFC 7636, appendix B.
  EXPECT_EQ(providers::challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  auto a = providers::make_pkce(), b = providers::make_pkce();
  for (const auto& p : {a, b}) {
    // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character, base64url without padding
    // needs 43 characters. The verifier is held to the same length.
    ASSERT_EQ(p.verifier.size(), 43u);
    ASSERT_EQ(p.challenge.size(), 43u);
    // The alphabet of base64url, without '=', so neither value changes when it is put into a
    // query.
    EXPECT_EQ(p.verifier.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(p.challenge, providers::challenge_for(p.verifier));
  }
  EXPECT_NE(a.verifier, b.verifier);
}

TEST(Pkce, AuthorizeAddress) {
  // The callback address is a value inside another address, so its colons and slashes must come
  // out as %3A and %2F. The full comparison also fixes the order of the parameters.
  auto url = providers::build_authorize_url("http://localhost:4711/callback",
                                            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  ASSERT_TRUE(url.ok()) << url.error().message;
  EXPECT_EQ(
      url.value(),
      "https://openrouter.ai/auth?callback_url=http%3A%2F%2Flocalhost%3A4711%2Fcallback"
      "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
}

TEST_F(SignInTest, CodeIsExchangedForTheKey) {
  // Set before the command starts, since the exchange follows the callback at once.
  provider.reply(200, R"({"key":"sk-or-v1-test"})");
  auto result = start_sign_in();
  Json entry = opened();
  EXPECT_EQ(entry["thread"], "main") << "the opener runs on the main thread";
  std::string url = entry["url"];
  EXPECT_EQ(url.rfind("https://openrouter.ai/auth?", 0), 0u) << url;

  auto pairs = query_pairs(url);
  ASSERT_EQ(pairs.size(), 3u) << url;
  EXPECT_EQ(pairs[0].first, "callback_url");
  EXPECT_EQ(pairs[1].first, "code_challenge");
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>("code_challenge_method", "S256")));
  int port = port_of(pairs[0].second);
  EXPECT_EQ(pairs[0].second, "http://localhost:" + std::to_string(port) + "/callback");

  // The extra state parameter shows that unknown names in the callback do no harm.
  Page page = browser_get(port, "/callback?code=the-code&state=ignored");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, providers::kConnectedPage);
  EXPECT_NE(page.body.find("<title>Connected</title>"), std::string::npos);

  // Waits for the exchange as well, so everything below looks at a finished command.
  Outcome out = result.get();
  ASSERT_TRUE(out.ok()) << out.error().dump();
  EXPECT_EQ(out.value(), Json("sk-or-v1-test"));

  auto seen = provider.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/v1/auth/keys");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  Json body = Json::parse(seen[0].body);
  // The verifier is random, so it is read from the body and put back into the expected text. That
  // still checks the exact bytes and the order of the members.
  std::string verifier = body.value("code_verifier", "");
  EXPECT_EQ(seen[0].body, R"({"code":"the-code","code_challenge_method":"S256","code_verifier":")" +
                              verifier + R"("})");
  // Ties the two halves of the flow together: hashing the verifier sent to the exchange must give
  // the challenge shown in the browser's address, or the provider would refuse the code.
  EXPECT_EQ(providers::challenge_for(verifier), pairs[1].second)
      << "the challenge belongs to the verifier sent";

  EXPECT_FALSE(test::port_accepts(port)) << "the listener closes with the command";
}

TEST_F(SignInTest, CallbackWithoutCodeIsDeniedAndSaysSo) {
  auto result = start_sign_in();
  int port = callback_port();
  Page page = browser_get(port, "/callback");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, providers::kNotConnectedPage);
  EXPECT_EQ(page.body.find("You're connected"), std::string::npos)
      << "a failure must not read as success";
  Outcome out = result.get();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(),
            error_record("denied",
                         "OpenRouter did not grant access: no authorization code was returned"));
  // Without a code there is nothing to exchange, so the provider must not be contacted.
  EXPECT_EQ(provider.request_count(), 0u);
  EXPECT_FALSE(test::port_accepts(port));
}

TEST_F(SignInTest, NoCallbackInTimeAnswersTimeoutAndClosesThePort) {
  // Shortens the wait before the command begins it; TearDown puts the usual one back.
  providers::testing::set_callback_wait(300ms);
  auto result = start_sign_in();
  // The port is read while the command is still waiting, so that its closing can be checked
  // afterwards.
  int port = callback_port();
  Outcome out = result.get();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(
      out.error(),
      error_record("timeout", "Timed out waiting for you to finish connecting in the browser."));
  EXPECT_FALSE(test::port_accepts(port));
  EXPECT_EQ(provider.request_count(), 0u);
}

TEST_F(SignInTest, OpenerFailureAnswersOpenBrowser) {
  fx.platform().fail_open_url_with("no handler for https");
  // Runs on the test's own thread: a failed opener ends the command without waiting for a
  // callback, so nobody has to play the browser.
  Outcome out = fx.call("oauth_connect_openrouter");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(
      out.error(),
      error_record("open_browser", "Could not open the browser to connect: no handler for https"));
  // The failed attempt is in the platform's log too, so the port can still be found there.
  EXPECT_FALSE(test::port_accepts(callback_port()));
}

TEST_F(SignInTest, ExchangeFailureReachesTheCommand) {
  provider.reply(401, R"({"error":"invalid code"})");
  auto result = start_sign_in();
  // The page is not looked at; the callback only has to deliver a code for the provider to refuse.
  browser_get(callback_port(), "/callback?code=stale");
  Outcome out = result.get();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(
      out.error(),
      error_record(
          "exchange",
          R"(OpenRouter rejected the key exchange (401 Unauthorized): {"error":"invalid code"})"));
}

TEST(Callback, QueryCases) {
  struct Case {
    const char* name;
    std::string target;
    int status;
    std::string page;              // "" = not checked
    std::optional<Json> reported;  // null = nothing reported
  };
  // The code is decoded as form data, so "a+b%2Fc" is reported as "a b/c". The byte %FF is not
  // valid UTF-8 and becomes the replacement character, three bytes in the message. A repeated key
  // or another path is refused with an error status and leaves the listener still waiting.
  std::vector<Case> cases = {
      {"code and error: the code wins", "/callback?error=x&code=abc", 200,
       providers::kConnectedPage, Json("abc")},
      {"error only", "/callback?error=access_denied&error_description=nope", 200,
       providers::kNotConnectedPage,
       error_record("denied", "OpenRouter did not grant access: access_denied")},
      {"nothing", "/callback", 200, providers::kNotConnectedPage,
       error_record("denied",
                    "OpenRouter did not grant access: no authorization code was returned")},
      {"form-encoded code", "/callback?code=a+b%2Fc", 200, providers::kConnectedPage,
       Json("a b/c")},
      {"bytes that are not text", "/callback?error=%FF", 200, providers::kNotConnectedPage,
       error_record("denied", "OpenRouter did not grant access: \xEF\xBF\xBD")},
      {"duplicate key", "/callback?code=a&code=b", 400,
       "Failed to deserialize query string: duplicate field `code`", std::nullopt},
      {"other path", "/elsewhere?code=a", 404, "", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new listener for each case, because one listener reports only its first callback.
    auto listener = providers::CallbackListener::open();
    ASSERT_TRUE(listener.ok()) << listener.error().message;
    Page page = browser_get(listener.value()->port(), c.target);
    EXPECT_EQ(page.status, c.status) << c.name;
    if (!c.page.empty()) {
      EXPECT_EQ(page.body, c.page) << c.name;
    }
    auto& rx = listener.value()->receiver();
    if (!c.reported) {
      // A wait of zero only asks whether a report is there; the refusal has already been received
      // by then.
      EXPECT_EQ(rx.wait_for(0ms), std::future_status::timeout) << c.name << ": nothing is reported";
      continue;
    }
    auto got = providers::wait_for_callback(rx, std::chrono::steady_clock::now() + 2s);
    // Turns a code into a JSON string and an error into its record, so one comparison covers both
    // outcomes.
    Json as_json = got.ok() ? Json(got.value()) : to_json(got.error());
    EXPECT_EQ(as_json, *c.reported) << c.name;
  }
}

TEST(Callback, SecondCallbackGetsThePageAndChangesNothing) {
  auto listener = providers::CallbackListener::open();
  ASSERT_TRUE(listener.ok());
  int port = listener.value()->port();
  EXPECT_EQ(browser_get(port, "/callback?code=first").body, providers::kConnectedPage);
  // Each page follows its own query, so this one says "not connected" although a code has already
  // been reported. Only the report is settled by the first callback.
  Page second = browser_get(port, "/callback?error=late");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, providers::kNotConnectedPage);
  EXPECT_EQ(browser_get(port, "/callback?code=third").body, providers::kConnectedPage);
  auto got = providers::wait_for_callback(listener.value()->receiver(),
                                          std::chrono::steady_clock::now() + 2s);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), "first");
}

TEST(Callback, OtherMethodsAreRefused) {
  auto listener = providers::CallbackListener::open();
  ASSERT_TRUE(listener.ok());
  // The code in the query would be accepted with GET; the method alone makes the difference.
  EXPECT_EQ(browser_get(listener.value()->port(), "/callback?code=x", "POST").status, 405);
  EXPECT_EQ(listener.value()->receiver().wait_for(0ms), std::future_status::timeout);
}

TEST(Callback, WaitOutcomes) {
  {
    // The promise lives until the end of the block. If it were destroyed earlier, the wait would
    // end as interrupted and not as a timeout.
    std::promise<providers::CallbackMessage> sender;
    auto rx = sender.get_future();
    auto got = providers::wait_for_callback(rx, std::chrono::steady_clock::now() + 50ms);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().code, "timeout");
  }
  {
    // The server ends without a report: its sender goes away.
    auto listener = providers::CallbackListener::open();
    ASSERT_TRUE(listener.ok());
    // Moved out so that the receiver outlives the listener, which is destroyed on the next line
    // together with its sender.
    auto rx = std::move(listener.value()->receiver());
    listener.value().reset();
    // An abandoned promise makes the future ready at once, so the 5 seconds are not waited out.
    auto got = providers::wait_for_callback(rx, std::chrono::steady_clock::now() + 5s);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(to_json(got.error()),
              error_record("interrupted", "The connection was interrupted before it completed."));
  }
}

TEST(Exchange, Answers) {
  ScriptedProvider provider;
  struct Case {
    const char* name;
    int status;
    std::string body;
    // Only a prefix, because the text after a parse error's position comes from the JSON parser.
    std::string expected;  // the key, or the message prefix of an "exchange" error
    bool ok;
  };
  std::vector<Case> cases = {
      {"a key", 200, R"({"key":"sk-or-v1-abc","user_id":"u"})", "sk-or-v1-abc", true},
      {"key of another type", 200, R"({"key":5})", "OpenRouter did not return a key.", false},
      {"no key", 200, R"({})", "OpenRouter did not return a key.", false},
      {"not an object", 200, R"(["sk"])", "OpenRouter did not return a key.", false},
      {"refused", 403, "no access",
       "OpenRouter rejected the key exchange (403 Forbidden): no access", false},
      {"server fault", 500, "",
       "OpenRouter rejected the key exchange (500 Internal Server Error): ", false},
      {"not JSON", 200, "<html>", "Unexpected response: parse error at line 1, column 1", false},
  };
  auto ep = providers::product_endpoints();
  ep.openrouter_api = provider.base();
  providers::testing::use_endpoints(ep);
  for (const auto& c : cases) {
    provider.reply(c.status, c.body);
    auto r = providers::exchange_code_for_key("code", "verifier");
    // Fatal, because reading a value from a failed result, or an error from a good one, makes no
    // sense below.
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(r.value(), c.expected) << c.name;
    } else {
      EXPECT_EQ(r.error().code, "exchange") << c.name;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(r.error().message.rfind(c.expected, 0), 0u) << c.name << ": " << r.error().message;
    }
  }

  // A truncated answer must not put part of the key into the message.
  provider.reply(200, R"({"key":"sk-or-v1-0123456789abcdef)");
  auto cut = providers::exchange_code_for_key("code", "verifier");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().message.rfind("Unexpected response: ", 0), 0u);
  // JSON parsers often quote the text they last read in their error, which here would be the
  // unfinished key.
  EXPECT_EQ(cut.error().message.find("0123456789"), std::string::npos) << cut.error().message;

  // A refusal whose body is not UTF-8 still makes a message that crosses as JSON.
  provider.reply(400, "bad \xFF byte");
  auto bytes = providers::exchange_code_for_key("code", "verifier");
  ASSERT_FALSE(bytes.ok());
  // The single bad byte becomes one replacement character and the text around it stays.
  EXPECT_EQ(bytes.error().message,
            "OpenRouter rejected the key exchange (400 Bad Request): bad \xEF\xBF\xBD byte");

  ep.openrouter_api = dead_base();
  providers::testing::use_endpoints(ep);
  auto dead = providers::exchange_code_for_key("code", "verifier");
  ASSERT_FALSE(dead.ok());
  EXPECT_EQ(dead.error().message.rfind("Could not reach OpenRouter: ", 0), 0u)
      << dead.error().message;
  providers::testing::restore_endpoints();
}

class ProviderChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    providers::register_commands(fx.host());
    // Set for every test, so a check that goes to the wrong provider reaches another fake and not
    // a public service.
    point_at(openrouter.base(), openai.base(), anthropic.base());
  }
  void TearDown() override {
    providers::testing::restore_endpoints();
    // The TLS test narrows the trusted roots; this keeps that from reaching later tests.
    http::testing::restore_trust();
  }
  // All three parameters are strings, so a swapped order compiles: OpenRouter, OpenAI, Anthropic.
  // Each call starts from the product's endpoints, so all three must be given every time.
  void point_at(std::string openrouter_api, std::string openai_api, std::string anthropic_api) {
    auto ep = providers::product_endpoints();
    ep.openrouter_api = std::move(openrouter_api);
    ep.openai_api = std::move(openai_api);
    ep.anthropic_api = std::move(anthropic_api);
    providers::testing::use_endpoints(ep);
  }
  std::size_t total_requests() const {
    return openrouter.request_count() + openai.request_count() + anthropic.request_count();
  }

  test::HostFixture fx;
  ScriptedProvider openrouter, openai, anthropic;
  // The same text stands in the body of one probe case, where it must come back as [redacted].
  const std::string key = "sk-or-v1-0000secret0000";
};

TEST_F(ProviderChecks, ProbeStatusRules) {
  struct Case {
    int status;
    std::string body;
    Json expected;  // the CreditProbe, or the error record
    bool ok;
  };
  auto probe = [](const char* status, Json limit, Json usage, Json remaining) {
    return Json{
        {"status", status}, {"limitUsd", limit}, {"usageUsd", usage}, {"remainingUsd", remaining}};
  };
  // What remains is the limit less the usage, never below zero: 10 and 4 give 6, while 10 and 12
  // give 0 and "no_credit". A limit_remaining sent by the provider wins, so 0 stands although 10
  // less 1 would be 9. A null limit means no known remainder and is still "ready". Without
  // is_free_tier set to a real false the answer is "no_credit", even with 5 left. A field of the
  // wrong type counts as absent. Statuses 401 and 403 are answers about the key, whatever the
  // body; other failures are errors.
  std::vector<Case> cases = {
      {200, R"({"data":{"is_free_tier":false,"limit":10,"usage":4}})",
       probe("ready", 10.0, 4.0, 6.0), true},
      {200, R"({"data":{"is_free_tier":false,"limit":10,"usage":12}})",
       probe("no_credit", 10.0, 12.0, 0.0), true},
      {200, R"({"data":{"is_free_tier":false,"limit":null,"usage":3}})",
       probe("ready", nullptr, 3.0, nullptr), true},
      {200, R"({"data":{"limit_remaining":5}})", probe("no_credit", nullptr, nullptr, 5.0), true},
      {200, R"({"data":{"is_free_tier":false,"limit":10,"usage":1,"limit_remaining":0}})",
       probe("no_credit", 10.0, 1.0, 0.0), true},
      {200, R"({"data":{"is_free_tier":false,"limit":2.5,"usage":"1"}})",
       probe("ready", 2.5, nullptr, nullptr), true},
      {200, R"({"data":{"is_free_tier":"no"}})", probe("no_credit", nullptr, nullptr, nullptr),
       true},
      {200, R"([1,2])", probe("no_credit", nullptr, nullptr, nullptr), true},
      {401, "not JSON at all", probe("unrecognized", nullptr, nullptr, nullptr), true},
      {403, "", probe("unrecognized", nullptr, nullptr, nullptr), true},
      {500, "boom",
       error_record("probe", "OpenRouter key check failed (500 Internal Server Error): boom"),
       false},
      {429, "slow down",
       error_record("probe", "OpenRouter key check failed (429 Too Many Requests): slow down"),
       false},
      {400, "bad key sk-or-v1-0000secret0000 given",
       error_record("probe",
                    "OpenRouter key check failed (400 Bad Request): bad key [redacted] given"),
       false},
  };
  for (const auto& c : cases) {
    openrouter.reply(c.status, c.body);
    Outcome out = fx.call("openrouter_probe_key", {{"key", key}});
    ASSERT_EQ(out.ok(), c.ok) << c.body;
    EXPECT_EQ(c.ok ? out.value() : out.error(), c.expected) << c.body;
    if (c.ok) {
      // Position 1 is just after the opening brace, so status is the first member.
      EXPECT_EQ(out.value().dump().find("\"status\""), 1u) << "members in their order";
    }
  }
  auto seen = openrouter.requests();
  // One request for each case, so a 429 or a 500 is not tried again.
  ASSERT_EQ(seen.size(), cases.size());
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/v1/key");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer " + key);

  // With status 200 the body has to parse; the 401 case above passed with a body that is not JSON,
  // because there the status alone decides.
  openrouter.reply(200, "{not json");
  Outcome bad = fx.call("openrouter_probe_key", {{"key", key}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error()["code"], "probe");
  EXPECT_EQ(bad.error()["message"].get<std::string>().rfind("Unexpected response: ", 0), 0u);

  point_at(dead_base(), openai.base(), anthropic.base());
  Outcome dead = fx.call("openrouter_probe_key", {{"key", key}});
  ASSERT_FALSE(dead.ok());
  std::string message = dead.error()["message"];
  EXPECT_EQ(message.rfind("Could not reach OpenRouter: ", 0), 0u) << message;
  // The text from the network layer must not carry the key either.
  EXPECT_EQ(message.find(key), std::string::npos);
}

TEST_F(ProviderChecks, ModelCheckPerProvider) {
  // Only the first entry has an id that is a string. The others are a numeric id, a bare string
  // and an object without an id, which the search must pass over without failing.
  const std::string list =
      R"({"data":[{"id":"openai/gpt-4o"},{"id":7},"anthropic/claude",{"name":"x"}]})";
  struct Case {
    const char* provider;
    const char* model;
    ScriptedProvider* server;
    int status;
    std::string body;
    const char* expected;
  };
  // For Anthropic and OpenAI the status alone decides: 200 is "valid", 404 is "not_found",
  // anything else tried is "unknown". OpenRouter is asked for its whole list, and the id must
  // match exactly, so "openai/GPT-4o" is not found and "7" does not match the number 7. Data that
  // is not an array also gives "not_found", but a 503 stays "unknown" even though its body lists
  // the model.
  std::vector<Case> cases = {
      {"anthropic", "claude-sonnet-4-5", &anthropic, 200, "{}", "valid"},
      {"anthropic", "claude-nope", &anthropic, 404, "{}", "not_found"},
      {"anthropic", "claude-sonnet-4-5", &anthropic, 401, "{}", "unknown"},
      {"anthropic", "claude-sonnet-4-5", &anthropic, 500, "{}", "unknown"},
      {"openai", "gpt-4o", &openai, 200, "{}", "valid"},
      {"openai", "gpt-5-nope", &openai, 404, "{}", "not_found"},
      {"openai", "gpt-4o", &openai, 401, "{}", "unknown"},
      {"openrouter", "openai/gpt-4o", &openrouter, 200, list, "valid"},
      {"openrouter", "openai/GPT-4o", &openrouter, 200, list, "not_found"},
      {"openrouter", "anthropic/claude", &openrouter, 200, list, "not_found"},
      {"openrouter", "7", &openrouter, 200, list, "not_found"},
      {"openrouter", "openai/gpt-4o", &openrouter, 503, list, "unknown"},
      {"openrouter", "openai/gpt-4o", &openrouter, 200, R"({"data":{"id":"openai/gpt-4o"}})",
       "not_found"},
      {"openrouter", "openai/gpt-4o", &openrouter, 200, R"({})", "not_found"},
  };
  for (const auto& c : cases) {
    c.server->reply(c.status, c.body);
    // The servers are shared by the rows, so requests are counted from here and not from zero.
    std::size_t before = c.server->request_count();
    Outcome out = fx.call("validate_ai_model",
                          {{"providerId", c.provider}, {"modelId", c.model}, {"key", key}});
    ASSERT_TRUE(out.ok()) << c.provider << " " << c.model << ": " << out.error().dump();
    EXPECT_EQ(out.value(), (Json{{"status", c.expected}}))
        << c.provider << " " << c.model << " " << c.status;
    EXPECT_EQ(c.server->request_count(), before + 1);
  }

  // The first request of each server belongs to its first row in the table, which gives the model
  // names expected here.
  auto a = anthropic.requests().at(0);
  EXPECT_EQ(a.target, "/v1/models/claude-sonnet-4-5");
  EXPECT_EQ(a.header("x-api-key"), key);
  EXPECT_EQ(a.header("anthropic-version"), "2023-06-01");
  // An empty string stands for a header that was not sent: the key goes to Anthropic in x-api-key
  // alone.
  EXPECT_EQ(a.header("authorization"), "");
  auto o = openai.requests().at(0);
  EXPECT_EQ(o.target, "/v1/models/gpt-4o");
  EXPECT_EQ(o.header("authorization"), "Bearer " + key);
  auto r = openrouter.requests().at(0);
  // No model in the path, as the id is looked up in the answer.
  EXPECT_EQ(r.target, "/api/v1/models");
  EXPECT_EQ(r.header("authorization"), "Bearer " + key);

  // The model id is one segment of the path, whatever it holds.
  openai.reply(404, "{}");
  fx.call("validate_ai_model",
          {{"providerId", "openai"}, {"modelId", "ft:gpt-4o:org/../x?y"}, {"key", key}});
  // Slash and question mark are encoded, so the id can neither add segments nor begin a query. The
  // dots inside stay plain because they no longer form a segment of their own.
  EXPECT_EQ(openai.requests().back().target, "/v1/models/ft:gpt-4o:org%2F..%2Fx%3Fy");
  fx.call("validate_ai_model", {{"providerId", "anthropic"}, {"modelId", ".."}, {"key", key}});
  // Alone in its segment, ".." would be read as a step to the parent path, so here the dots are
  // encoded as well.
  EXPECT_EQ(anthropic.requests().back().target, "/v1/models/%2E%2E");
}

TEST_F(ProviderChecks, ModelCheckFailures) {
  std::size_t before = total_requests();
  // An unknown provider is an answer of "unknown" and not an error, so the caller can go on
  // without a check.
  Outcome unknown =
      fx.call("validate_ai_model", {{"providerId", "mistral"}, {"modelId", "large"}, {"key", key}});
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ(unknown.value(), (Json{{"status", "unknown"}}));
  EXPECT_EQ(total_requests(), before) << "no request for a provider outside the three";

  openrouter.reply(200, "<html>");
  // A list that cannot be read is an error of its own; "not_found" would blame the model for a
  // broken answer.
  Outcome garbled =
      fx.call("validate_ai_model", {{"providerId", "openrouter"}, {"modelId", "x"}, {"key", key}});
  ASSERT_FALSE(garbled.ok());
  EXPECT_EQ(garbled.error()["code"], "validate");
  EXPECT_EQ(garbled.error()["message"].get<std::string>().rfind("Unexpected response: ", 0), 0u);

  point_at(dead_base(), dead_base(), dead_base());
  // Pairs the id used in the command with the name that the message shows to the user.
  for (auto [provider, name] : {std::pair{"anthropic", "Anthropic"}, std::pair{"openai", "OpenAI"},
                                std::pair{"openrouter", "OpenRouter"}}) {
    Outcome out =
        fx.call("validate_ai_model", {{"providerId", provider}, {"modelId", "m"}, {"key", key}});
    ASSERT_FALSE(out.ok()) << provider;
    EXPECT_EQ(out.error()["code"], "validate");
    std::string message = out.error()["message"];
    EXPECT_EQ(message.rfind(std::string("Could not reach ") + name + ": ", 0), 0u) << message;
    EXPECT_EQ(message.find(key), std::string::npos);
  }
}

TEST_F(ProviderChecks, ProbeOverTlsTrustsOnlyItsRoots) {
  // Kept in a variable because the certificate authority that signed it has to be trusted further
  // down.
  auto identity = test::make_ca_signed_identity();
  ScriptedProvider secure(identity);
  secure.reply(200, R"({"data":{"is_free_tier":false,"limit":10,"usage":4}})");
  ScriptedProvider rogue(test::make_self_signed_identity());
  rogue.reply(200, R"({"data":{"is_free_tier":false,"limit":10,"usage":4}})");

  // The product's own roots refuse a self-signed server.
  point_at(rogue.base(), openai.base(), anthropic.base());
  // Runs before trust_only(), while the product's own roots still apply.
  Outcome refused = fx.call("openrouter_probe_key", {{"key", key}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()["message"].get<std::string>().rfind(
                "Could not reach OpenRouter: SSL certificate problem", 0),
            0u)
      << refused.error().dump();
  // The handshake fails before any HTTP is sent, so the key in the authorization header never
  // reaches this server.
  EXPECT_EQ(rogue.request_count(), 0u);

  // From here until TearDown only this authority is accepted, so the success below depends on the
  // certificate's signature.
  http::testing::trust_only(identity.ca_pem);
  point_at(secure.base(), openai.base(), anthropic.base());
  Outcome ok = fx.call("openrouter_probe_key", {{"key", key}});
  ASSERT_TRUE(ok.ok()) << ok.error().dump();
  EXPECT_EQ(ok.value()["status"], "ready");
  EXPECT_EQ(secure.requests().at(0).header("authorization"), "Bearer " + key);
}
