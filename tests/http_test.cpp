/*
 * Drives the HTTP client against local servers and checks how each outcome is reported, then runs
 * the URL, form and UTF-8 helpers over small tables. The tests rest on a split in the result: when
 * no usable answer begins, send() itself fails with kind Request, but once the headers of the
 * final answer are in, it succeeds and a later problem lands in body_error beside the status. Time
 * limits are tested against handlers that sleep longer than the client may wait. The trusted TLS
 * roots are state shared by all clients, so tests that change them must put them back.
 */
#include "http/http.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/json.h"
#include "core/text.h"
#include "http/testing.h"
#include "http/trust.h"
#include "support/fake_http.h"

using namespace quenlow;
using namespace std::chrono_literals;
using test::FakeServer;

namespace {

// Throws because GoogleTest's ASSERT macros work only in functions that return void; an exception
// that leaves a test body is reported as that test's failure.
http::Client make_client(http::ClientOptions opts = {}) {
  auto c = http::Client::create(opts);
  if (!c.ok()) throw std::runtime_error(c.error().message);
  return std::move(c).value();
}

// Serves `size` bytes, with a length header or chunked.
void serve_bytes(httplib::Server& s, const std::string& path, std::size_t size, bool chunked) {
  // Captured by value, since the handler runs long after this function has returned.
  s.Get(path, [size, chunked](const httplib::Request&, httplib::Response& res) {
    std::string body(size, 'x');
    if (!chunked) {
      res.set_content(body, "application/octet-stream");
      return;
    }
    // Chunked encoding carries no total length, so a client can notice an oversized body only by
    // counting what arrives. The provider keeps its own copy of the body because it is called
    // after the handler has ended.
    res.set_chunked_content_provider(
        "application/octet-stream", [body](std::size_t, httplib::DataSink& sink) {
          // The last piece is shorter when the size is no multiple of 1000: 65,537 bytes go out as
          // 65 full pieces and one of 537.
          for (std::size_t at = 0; at < body.size(); at += 1000)
            sink.write(body.data() + at, std::min<std::size_t>(1000, body.size() - at));
          sink.done();
          return true;
        });
  });
}

// Sends the status line and headers at once, then holds the body back.
void serve_stalled_body(httplib::Server& s, const std::string& path, int status) {
  s.Get(path, [status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    // The first call, at offset 0, sends four bytes and returns. The next one comes with offset 4,
    // sleeps and then ends the body properly, so a client that waits long enough sees a complete
    // answer.
    res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("part", 4);
        return true;
      }
      std::this_thread::sleep_for(1500ms);
      sink.done();
      return true;
    });
  });
}

// Restores the roots in a destructor because a failed ASSERT leaves the test at once; a plain call
// at the end would be skipped, and later tests would run with the wrong roots.
class TrustGuard {
 public:
  ~TrustGuard() { http::testing::restore_trust(); }
};

}  // namespace

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  FakeServer fake;
  fake.routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Seen", "yes");
    res.set_content(req.body, "application/json");
  });
  fake.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  fake.start();
  auto client = make_client();

  http::Request post;
  post.method = "POST";
  post.url = fake.base() + "/echo";
  post.headers = {{"content-type", "application/json"}};
  post.body = R"({"a":1})";
  auto r = client.send(post);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value().status, 201);
  // Set as X-Seen and asked for as x-seen: header names compare without regard to case.
  EXPECT_EQ(r.value().header("x-seen"), std::optional<std::string>("yes"));
  EXPECT_EQ(r.value().body, R"({"a":1})");
  EXPECT_FALSE(r.value().body_error);

  // The same client, another request: nothing of the first one carries over.
  auto g = client.send({.url = fake.base() + "/plain"});
  ASSERT_TRUE(g.ok()) << g.error().message;
  EXPECT_EQ(g.value().body, "hello");

  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  // An Expect header would make the client wait for an interim answer before it sends the body.
  // The fake server's header() gives an empty string for a header that was not sent.
  EXPECT_EQ(seen[0].header("expect"), "");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].header("content-type"), "") << "no form content type slipped in";
  EXPECT_EQ(seen[1].body, "");
}

TEST(HttpClient, PostWithoutContentTypeSendsNone) {
  FakeServer fake;
  fake.routes().Post("/p", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/plain");
  });
  fake.start();
  // The body looks like form data, the case where a default form content type would be most
  // tempting. Designated initializers must follow the order in which the fields of Request are
  // declared.
  auto r = make_client().send({.method = "POST", .url = fake.base() + "/p", .body = "a=b"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(fake.requests().at(0).header("content-type"), "");
  EXPECT_EQ(fake.requests().at(0).body, "a=b");
}

TEST(HttpClient, RefusesBadRequestsWithoutContactingAnyone) {
  FakeServer fake;
  fake.start();
  std::string port = std::to_string(fake.port());
  struct Case {
    http::Request req;
    std::string expected_prefix;
  };
  // The addresses fail on their scheme, their form, a raw space or a port above 65535. The line
  // break in the authorization value would otherwise start a second header, X-Evil, on the wire.
  // Prefixes that end after the colon leave the detail of the message open.
  std::vector<Case> cases = {
      {{.url = "ftp://127.0.0.1:" + port + "/x"},
       "invalid address: the scheme is not http or https"},
      {{.url = "file:///etc/passwd"}, "invalid address: the scheme is not http or https"},
      {{.url = "not an address"}, "invalid address: "},
      {{.url = "http://127.0.0.1:" + port + "/a b"}, "invalid address: "},
      {{.url = "http://127.0.0.1:99999/"}, "invalid address: "},
      {{.url = fake.base() + "/", .headers = {{"authorization", "Bearer k\r\nX-Evil: 1"}}},
       "the value of header authorization holds a line break"},
      {{.url = fake.base() + "/", .headers = {{"bad name", "v"}}}, "invalid header name"},
      {{.method = "GE T", .url = fake.base() + "/"}, "invalid method"},
  };
  auto client = make_client();
  for (const auto& c : cases) {
    auto r = client.send(c.req);
    ASSERT_FALSE(r.ok()) << c.req.url;
    EXPECT_EQ(r.error().kind, http::Error::Kind::Request);
    EXPECT_EQ(r.error().message.rfind(c.expected_prefix, 0), 0u) << r.error().message;
    // A header value may be a key, and error messages tend to end up in logs, so the message may
    // name the header but not quote its value.
    EXPECT_EQ(r.error().message.find("Bearer"), std::string::npos)
        << "header values stay out of messages";
  }
  // The count covers the whole loop: not one of the cases may have reached the server.
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST(HttpClient, ConnectionRefusedIsARequestError) {
  auto r =
      make_client().send({.url = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, http::Error::Kind::Request);
  // A refusal and an expired time limit share the kind Request, so timed_out is what tells them
  // apart.
  EXPECT_FALSE(r.error().timed_out);
  EXPECT_FALSE(r.error().message.empty());
}

TEST(HttpClient, TotalTimeLimitEndsASlowAnswer) {
  FakeServer fake;
  fake.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  fake.start();
  auto start = std::chrono::steady_clock::now();
  // The handler sends nothing before its sleep ends, so the limit expires with no headers
  // received, which makes this a failed send() and not a body_error.
  auto r = make_client({.timeout = 300ms}).send({.url = fake.base() + "/slow"});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, http::Error::Kind::Request);
  EXPECT_TRUE(r.error().timed_out);
  // The bound lies between the 300 ms limit and the 1500 ms sleep: a client that waited for the
  // answer would miss it, and a slow machine still has 900 ms to spare.
  EXPECT_LT(took, 1200ms);
}

TEST(HttpClient, ABodyThatStallsIsABodyErrorWithTheStatusKept) {
  FakeServer fake;
  serve_stalled_body(fake.routes(), "/stall", 200);
  fake.start();
  // The headers and "part" arrive at once, then the 400 ms run out during the 1500 ms pause. The
  // status is known by then, so send() succeeds and the timeout is reported in body_error.
  auto r = make_client({.timeout = 400ms}).send({.url = fake.base() + "/stall"});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value().status, 200);
  ASSERT_TRUE(r.value().body_error);
  EXPECT_EQ(r.value().body_error->kind, http::Error::Kind::Body);
  EXPECT_TRUE(r.value().body_error->timed_out);
  EXPECT_EQ(r.value().body, "") << "a partial body is not handed out";
}

TEST(HttpClient, LeavingTheBodyUnreadAnswersAtTheHeaders) {
  FakeServer fake;
  serve_stalled_body(fake.routes(), "/stall", 401);
  fake.start();
  auto start = std::chrono::steady_clock::now();
  auto r =
      make_client({.timeout = 5000ms}).send({.url = fake.base() + "/stall", .read_body = false});
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The handler stalls for 1500 ms and the client's limit is 5000 ms, so finishing within 1000 ms
  // is possible only by returning at the headers. Giving up the body on request is not an error,
  // hence no body_error below.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(r.value().status, 401);
  EXPECT_FALSE(r.value().body_error);
  EXPECT_EQ(r.value().header("content-type"), std::optional<std::string>("text/plain"));
}

TEST(HttpClient, BodySizeLimitIncludesTheLimitItself) {
  FakeServer fake;
  // The limit is 65,536 bytes, and the refused bodies are just one byte longer. Both sizes are
  // sent with and without a length header, because the client learns of the excess in different
  // ways.
  constexpr std::size_t limit = 64 * 1024;
  serve_bytes(fake.routes(), "/exact", limit, false);
  serve_bytes(fake.routes(), "/over", limit + 1, false);
  serve_bytes(fake.routes(), "/exact-chunked", limit, true);
  serve_bytes(fake.routes(), "/over-chunked", limit + 1, true);
  fake.start();
  struct Case {
    const char* path;
    bool too_large;
  };
  // One client serves all four cases, so a transfer broken off for its size must leave it fit for
  // the next request.
  auto client = make_client();
  for (Case c : {Case{"/exact", false}, Case{"/over", true}, Case{"/exact-chunked", false},
                 Case{"/over-chunked", true}}) {
    auto r = client.send({.url = fake.base() + c.path, .max_body = limit});
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error().message;
    EXPECT_EQ(r.value().status, 200) << c.path;
    if (c.too_large) {
      ASSERT_TRUE(r.value().body_error) << c.path;
      EXPECT_EQ(r.value().body_error->kind, http::Error::Kind::TooLarge) << c.path;
      // A body over the limit is dropped as a whole, not cut to the limit, so callers cannot
      // mistake a part for the full answer.
      EXPECT_EQ(r.value().body, "") << c.path;
    } else {
      EXPECT_FALSE(r.value().body_error) << c.path;
      EXPECT_EQ(r.value().body.size(), limit) << c.path;
    }
  }
}

TEST(HttpClient, RedirectsStayOnTheWeb) {
  FakeServer fake;
  auto redirect = [](std::string to) {
    // The target is copied into the handler, which outlives the call that made it.
    return [to](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", to);
      res.set_content("redirect body", "text/plain");
    };
  };
  fake.routes().Get("/hop", redirect("/final"));
  fake.routes().Get("/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("final", "text/plain");
  });
  fake.routes().Get("/to-ftp", redirect("ftp://127.0.0.1/x"));
  fake.routes().Get("/to-file", redirect("file:///etc/passwd"));
  fake.routes().Get("/loop", redirect("/loop"));
  fake.start();
  auto client = make_client();

  auto hop = client.send({.url = fake.base() + "/hop"});
  ASSERT_TRUE(hop.ok()) << hop.error().message;
  EXPECT_EQ(hop.value().status, 200);
  EXPECT_EQ(hop.value().body, "final");
  // The url in the answer is the one finally reached, not the one asked for.
  EXPECT_EQ(hop.value().url, fake.base() + "/final");
  EXPECT_EQ(hop.value().header("location"), std::nullopt) << "headers are the final answer's";

  // The first two fail on the scheme of their target, and /loop points to itself until the default
  // redirect limit is used up. A redirect that cannot be completed fails send() and does not hand
  // out the 302.
  for (const char* path : {"/to-ftp", "/to-file", "/loop"}) {
    auto r = client.send({.url = fake.base() + path});
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error().kind, http::Error::Kind::Request) << path;
  }

  // A limit of 0 means that redirects are not followed, which is no error: the 302 comes back as
  // the answer with its Location readable.
  auto unfollowed = make_client({.max_redirects = 0}).send({.url = fake.base() + "/hop"});
  ASSERT_TRUE(unfollowed.ok());
  EXPECT_EQ(unfollowed.value().status, 302);
  EXPECT_EQ(unfollowed.value().header("Location"), std::optional<std::string>("/final"));
}

TEST(HttpClient, TlsTrustsOnlyTheConfiguredRoots) {
  TrustGuard guard;
  auto ca_signed = test::make_ca_signed_identity();
  auto self_signed = test::make_self_signed_identity();
  FakeServer good(ca_signed);
  good.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  good.start();
  FakeServer rogue(self_signed);
  rogue.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("rogue", "text/plain");
  });
  rogue.start();

  // The product's built-in roots know neither server.
  for (auto* server : {&good, &rogue}) {
    // A new client is made for each step, so the test does not settle whether an existing client
    // notices a change of roots.
    auto r = make_client().send({.url = server->base() + "/"});
    ASSERT_FALSE(r.ok()) << server->base();
    EXPECT_EQ(r.error().kind, http::Error::Kind::Request);
    EXPECT_NE(r.error().message.find("SSL certificate problem"), std::string::npos)
        << r.error().message;
  }

  // With the test CA as the only root, its server passes and the self-signed one still fails.
  http::testing::trust_only(ca_signed.ca_pem);
  auto ok = make_client().send({.url = good.base() + "/"});
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(ok.value().body, "secure");
  // The message matters here: it shows that this server fails for its own certificate and not
  // because the root set was left empty or unreadable.
  auto refused = make_client().send({.url = rogue.base() + "/"});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("self-signed certificate"), std::string::npos)
      << refused.error().message;

  // Back on the built-in roots, the test CA counts for nothing again.
  http::testing::restore_trust();
  auto after = make_client().send({.url = good.base() + "/"});
  EXPECT_FALSE(after.ok());
}

TEST(HttpClient, HttpsOnlyRefusesAPlainTargetAlsoAfterARedirect) {
  TrustGuard guard;
  auto identity = test::make_ca_signed_identity();
  // The secure server must pass the TLS check, or the redirected request would fail on the
  // certificate and say nothing about https_only.
  http::testing::trust_only(identity.ca_pem);
  FakeServer plain;
  plain.routes().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("plain", "text/plain");
  });
  plain.start();
  FakeServer secure(identity);
  // Holds plain by reference, so plain must be declared before secure and is destroyed after it.
  secure.routes().Get("/moved", [&plain](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.base() + "/file");
  });
  secure.start();

  auto direct = make_client().send({.url = plain.base() + "/file", .https_only = true});
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error().message, "the address is not https");
  auto redirected = make_client().send({.url = secure.base() + "/moved", .https_only = true});
  ASSERT_FALSE(redirected.ok());
  // Must be checked before the last request, which does reach the plain server. It shows that the
  // redirect was refused before a connection carried any request, not after the answer came.
  EXPECT_EQ(plain.request_count(), 0u);
  // Without the flag the same redirect is followed.
  auto followed = make_client().send({.url = secure.base() + "/moved"});
  ASSERT_TRUE(followed.ok()) << followed.error().message;
  EXPECT_EQ(followed.value().body, "plain");
}

TEST(HttpClient, ABodyReceiverGetsThePiecesAndCanStopTheTransfer) {
  FakeServer fake;
  serve_bytes(fake.routes(), "/big", 300 * 1024, false);
  fake.start();
  std::string received;
  int status = 0;
  auto r = make_client().send(
      {.url = fake.base() + "/big",
       .on_body_piece = [&](int s, const http::Headers&, std::string_view piece) {
         status = s;
         received.append(piece);
         return true;
       }});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(received.size(), 300u * 1024);
  EXPECT_EQ(r.value().body, "") << "the pieces are not kept twice";
  EXPECT_FALSE(r.value().body_error);

  // Returning false ends the transfer. The status had already arrived, so send() still succeeds
  // and the stop shows as a body_error of kind Body. The refused piece is counted in taken, so the
  // check below needs the 307,200 bytes to come in more than one piece.
  std::size_t taken = 0;
  auto stopped =
      make_client().send({.url = fake.base() + "/big",
                          .on_body_piece = [&](int, const http::Headers&, std::string_view piece) {
                            taken += piece.size();
                            return false;
                          }});
  ASSERT_TRUE(stopped.ok());
  ASSERT_TRUE(stopped.value().body_error);
  EXPECT_EQ(stopped.value().body_error->kind, http::Error::Kind::Body);
  EXPECT_LT(taken, 300u * 1024);
}

// The certificates of a PEM text, each as its DER bytes.
std::set<std::string> certificates_in(std::string_view pem) {
  // Comparing DER in a set ignores order, duplicates and the line breaks and remarks of the PEM
  // text.
  std::set<std::string> out;
  // The BIO reads straight from the caller's memory, so pem must stay alive until BIO_free. The
  // length is passed because a string_view need not end in a zero byte.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
    X509* cert = sk_X509_INFO_value(infos, i)->x509;
    // An entry can hold a key or a revocation list and no certificate.
    if (!cert) continue;
    // Must be null: i2d_X509 then allocates the buffer itself, and the caller frees it with
    // OPENSSL_free. A result of zero or less means failure and adds nothing.
    unsigned char* der = nullptr;
    int n = i2d_X509(cert, &der);
    if (n > 0) out.emplace(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
  }
  // Also frees the certificates, which the loop only borrowed; the DER bytes were copied out
  // before this.
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  BIO_free(bio);
  return out;
}

TEST(HttpClient, BuiltInRootsAreExactlyThePublicMozillaSet) {
  // Roots installed on the build machine alone (they sit in the merged bundle of
  // /etc/ssl/certs) must never be trusted by the product; an empty or mangled set would make
  // every TLS request fail.
  std::set<std::string> shipped;
  for (const auto& entry :
       std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla")) {
    if (entry.path().extension() != ".crt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto certs = certificates_in(pem);
    // An unreadable or empty file gives 0 certificates and stops the test here, so it cannot
    // silently shrink the expected set.
    ASSERT_EQ(certs.size(), 1u) << entry.path();
    shipped.insert(certs.begin(), certs.end());
  }
  auto embedded = certificates_in(http::detail::builtin_bundle());
  // Guards against two empty sets, which would compare equal.
  EXPECT_GT(embedded.size(), 100u);
  // Written as EXPECT_TRUE because EXPECT_EQ would print the binary content of both sets on a
  // mismatch; the two counts are enough.
  EXPECT_TRUE(embedded == shipped)
      << embedded.size() << " embedded roots, " << shipped.size() << " in Debian's mozilla folder";
}

TEST(HttpClient, EncodedPathSegmentsArriveIntact) {
  FakeServer fake;
  fake.routes().Get(R"(/v1/models/(.*))", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("m", "text/plain");
  });
  // Catches a path that was resolved on the way: /v1/models/.. collapses to /v1/, and the body
  // would then be "climbed".
  fake.routes().Get("/v1/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("climbed", "text/plain");
  });
  fake.start();
  auto client = make_client();
  // Unencoded, the slash would add a segment, the question mark would start a query, the hash
  // would cut off the rest and %e would be a broken escape.
  for (std::string id : {"..", ".", "openai/gpt-4o", "a b?c#d%e"}) {
    auto r = client.send({.url = fake.base() + "/v1/models/" + http::encode_path_segment(id)});
    ASSERT_TRUE(r.ok()) << id;
    EXPECT_EQ(r.value().body, "m") << id;
  }
  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/v1/models/%2E%2E");
  EXPECT_EQ(seen[2].target, "/v1/models/openai%2Fgpt-4o");
  EXPECT_EQ(seen[3].target, "/v1/models/a%20b%3Fc%23d%25e");
}

// A code without a known text keeps its number and gets a fixed remark; 299 and 599 are not given
// the text of their class.
TEST(HttpText, StatusTexts) {
  struct Case {
    int status;
    const char* text;
  } cases[] = {{200, "200 OK"},
               {401, "401 Unauthorized"},
               {403, "403 Forbidden"},
               {404, "404 Not Found"},
               {418, "418 I'm a teapot"},
               {503, "503 Service Unavailable"},
               {100, "100 Continue"},
               {511, "511 Network Authentication Required"},
               {299, "299 <unknown status code>"},
               {599, "599 <unknown status code>"}};
  for (const auto& c : cases) EXPECT_EQ(http::status_text(c.status), c.text);
}

// The two encoders differ: a form turns a space into + and encodes ~ and the colon, while a path
// segment uses %20 and keeps both. Dots are encoded only when they are the whole segment, since
// just "." and ".." have a meaning in a path. Text beyond ASCII is encoded byte by byte, so C3 A9
// becomes %C3%A9.
TEST(HttpText, Encoders) {
  struct Case {
    std::string in, form, segment;
  } cases[] = {
      {"http://localhost:1234/callback", "http%3A%2F%2Flocalhost%3A1234%2Fcallback",
       "http:%2F%2Flocalhost:1234%2Fcallback"},
      {"a b*-._~", "a+b*-._%7E", "a%20b*-._~"},
      {"ft:gpt-4o:org:id", "ft%3Agpt-4o%3Aorg%3Aid", "ft:gpt-4o:org:id"},
      {"x?y#z%", "x%3Fy%23z%25", "x%3Fy%23z%25"},
      {"caf\xC3\xA9", "caf%C3%A9", "caf%C3%A9"},
      {".", ".", "%2E"},
      {"..", "..", "%2E%2E"},
      {"a\\b|c", "a%5Cb%7Cc", "a%5Cb%7Cc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http::form_encode(c.in), c.form) << c.in;
    EXPECT_EQ(http::encode_path_segment(c.in), c.segment) << c.in;
  }
}

TEST(HttpText, FormDecode) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The result is a list of pairs, not a map, because repeated names are kept in their order. Only
  // the first = divides name from value, so k=a=b gives "a=b"; a piece without = has an empty
  // value, empty pieces are skipped, and broken escapes such as %zz or a final %4 stay as written.
  struct Case {
    std::string in;
    Pairs out;
  } cases[] = {
      {"a=1&b=x+y%2Fz", {{"a", "1"}, {"b", "x y/z"}}},
      {"code", {{"code", ""}}},
      {"&&x=%zz%4", {{"x", "%zz%4"}}},
      {"k=a=b", {{"k", "a=b"}}},
      {"%63ode=1&code=2", {{"code", "1"}, {"code", "2"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(http::form_decode(c.in), c.out) << c.in;
}

TEST(HttpText, LossyUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A sequence cut short counts as one error, so E2 82 gives a single U+FFFD. In ED A0 80 the
  // second byte may not follow the first, so each of the three bytes is replaced alone. Some
  // literals are split because a hex escape takes in the hex digits after it: "\xFFb" would be one
  // escape.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"cut \xE2\x82", "cut " + fffd},
      {"\xE2\x82"
       "A",
       fffd + "A"},
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate is not text
      {"\xC0\xAF", fffd + fffd},             // an overlong form neither
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::lossy_utf8(c.in), c.out);
    // The reason for the replacement: its result must always be fit to be written as JSON, which
    // has to be valid UTF-8.
    EXPECT_NO_THROW((void)Json(text::lossy_utf8(c.in)).dump());
  }
}

// Both web schemes pass, with or without a path and with a port; other schemes and the empty text
// are refused.
TEST(HttpText, WebAddressCheck) {
  EXPECT_TRUE(http::check_web_url("https://openrouter.ai/api/v1/key").ok());
  EXPECT_TRUE(http::check_web_url("http://127.0.0.1:8080").ok());
  EXPECT_FALSE(http::check_web_url("ftp://example.org/").ok());
  EXPECT_FALSE(http::check_web_url("javascript:alert(1)").ok());
  EXPECT_FALSE(http::check_web_url("").ok());
}
