// The self-update service against a loopback HTTPS feed with its own test CA, with keys and
// signatures made here in the minisign format.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "http/testing.h"
#include "support/fake_http.h"
#include "support/minisign.h"
#include "support/testing.h"
#include "update/commands.h"
#include "update/flag.h"
#include "update/signature.h"
#include "update/updater.h"
#include "update/version.h"

namespace fs = std::filesystem;
using namespace quenlow;
using namespace quenlow::update;
using quenlow::test::b64;
using quenlow::test::Signer;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sorted because directory_iterator promises no order; the tests compare the list whole to find
// leftovers beside the executable.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Serves a manifest and an artifact over TLS and gives the tests an installed executable to
// replace. The route handlers read the members when a request comes in, so a test can change
// offered, served, signature or cut_at after SetUp and the next request shows it. An empty
// artifact_url, served or manifest_text stands for the ordinary answer. settings belongs to the
// other side: check, download and install work from it.
class Feed : public ::testing::Test {
 protected:
  void SetUp() override {
    tls = test::make_ca_signed_identity();
    // From here the client trusts the test CA alone; TearDown undoes it.
    http::testing::trust_only(tls.ca_pem);
    server = std::make_unique<test::FakeServer>(tls);
    // 307,217 bytes: more than four pieces of 64 KiB and no multiple of that size, so a download
    // taken in such pieces ends in a shorter one.
    artifact = std::string(300 * 1024 + 17, '\0');
    randombytes_buf(artifact.data(), artifact.size());
    signature = signer.sign(artifact);
    server->routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      Json platform = {{"url", artifact_url.empty() ? server->base() + "/quenlow" : artifact_url}};
      // An empty signature leaves the key out of the manifest altogether, which is how the tests
      // offer an update without one.
      if (!signature.empty()) platform["signature"] = signature;
      Json manifest = {{"version", offered},
                       {"notes", "Faster graph"},
                       {"pub_date", "2026-12-01T10:00:00Z"},
                       {"platforms", {{"linux-x86_64", platform}}}};
      res.set_content(manifest_text.empty() ? manifest.dump() : manifest_text, "application/json");
    });
    server->routes().Get("/quenlow", [this](const httplib::Request&, httplib::Response& res) {
      // The provider runs after this handler has returned, so it shares ownership of the body and
      // holds its own copy of cut_at.
      auto body = std::make_shared<std::string>(served.empty() ? artifact : served);
      std::size_t cut = cut_at;
      res.set_content_provider(body->size(), "application/octet-stream",
                               [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (cut && offset >= cut) return false;  // the connection breaks
                                 // With cut_at at 102,400 the pieces are trimmed to stop at that
                                 // byte and the next call answers false, although 307,217 bytes
                                 // were announced.
                                 size_t n = cut ? std::min(length, cut - offset) : length;
                                 return sink.write(body->data() + offset, n);
                               });
    });
    server->start();
    dir = scratch.path() / "bin";
    fs::create_directories(dir);
    target = dir / "quenlow";
    std::ofstream(target, std::ios::binary) << "the old executable";
    fs::permissions(target, fs::perms(0755));
    // Endpoint, public key, running version and the executable to replace. The offered 1.3.0 is
    // newer than the 1.2.0 given here.
    settings = {server->base() + "/latest.json", signer.public_key(), "1.2.0", target.string()};
  }
  void TearDown() override { http::testing::restore_trust(); }

  // The whole road; answers the error of the first step that fails, or "".
  std::string update_once() {
    // check has three outcomes: an error, an empty optional when nothing newer is offered, or the
    // update that download takes. The file from download goes to install, the step that replaces
    // the target.
    auto found = check(settings);
    if (!found) return found.error();
    if (!found.value()) return "no update";
    auto file = download(settings, *found.value(), {});
    if (!file) return file.error();
    auto installed = install(settings, file.value());
    return installed ? "" : installed.error();
  }

  test::TempDir scratch;
  Signer signer;
  test::TlsIdentity tls;
  std::unique_ptr<test::FakeServer> server;
  std::string offered = "1.3.0";
  std::string artifact, served, signature, artifact_url, manifest_text;
  size_t cut_at = 0;
  fs::path dir, target;
  Settings settings;
};

// The pairs stand in rising order and are compared both ways. Numeric parts compare as numbers
// (beta.2 before beta.11, 1.9.0 before 1.10.0), a number ranks below a word, a pre-release below
// its release, and a leading v is accepted.
TEST(UpdateVersion, PrecedenceFollowsSemanticVersioning) {
  const std::vector<std::pair<const char*, const char*>> ascending = {
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0", "1.0.1"},
      {"1.9.0", "1.10.0"},
      {"v1.10.0", "2.0.0+build.5"},
  };
  for (const auto& [a, b] : ascending) {
    auto x = parse_version(a), y = parse_version(b);
    ASSERT_TRUE(x && y) << a << " " << b;
    EXPECT_LT(compare(*x, *y), 0) << a << " < " << b;
    EXPECT_GT(compare(*y, *x), 0) << b << " > " << a;
  }
  // Build metadata takes no part in precedence.
  EXPECT_EQ(compare(*parse_version("1.2.3+a"), *parse_version("1.2.3+b")), 0);
  // Refused are an empty text, a missing or extra part, a leading zero, a part that is no number,
  // and a pre-release that is empty or a number with a leading zero.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

// Goes through the whole update twice, with a prehashed signature and with one over the file
// itself, as the minisign format has both.
TEST_F(Feed, AnUpdateInstallsExactlyTheSignedArtifact) {
  for (bool prehash : {true, false}) {
    // On the second pass the artifact of the first stands here, so the old text is written again.
    // Rewriting the file keeps its mode.
    std::ofstream(target, std::ios::binary) << "the old executable";
    signature = signer.sign(artifact, prehash);
    auto found = check(settings);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(found.value());
    EXPECT_EQ(found.value()->version, "1.3.0");
    EXPECT_EQ(found.value()->current_version, "1.2.0");
    EXPECT_EQ(found.value()->body, "Faster graph");
    EXPECT_EQ(found.value()->date, "2026-12-01T10:00:00Z");

    std::optional<std::size_t> announced;
    std::vector<std::size_t> pieces;
    int finished = 0;
    Progress progress{[&](std::optional<std::size_t> n) { announced = n; },
                      [&](std::size_t n) { pieces.push_back(n); }, [&] { ++finished; }};
    auto file = download(settings, *found.value(), progress);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(read(target), "the old executable") << "nothing replaced before install";
    ASSERT_TRUE(install(settings, file.value()));

    EXPECT_EQ(read(target), artifact);
    // The new file has the mode of the one it replaced; without the execute bits it could not be
    // started.
    EXPECT_TRUE(fs::status(target).permissions() == fs::perms(0755));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"quenlow"});
    EXPECT_EQ(announced, artifact.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      total += pieces[i];
      // Pieces are 64 KiB or more except for the last, so these 307,217 bytes are reported in at
      // most five calls.
      if (i + 1 < pieces.size()) {
        EXPECT_GE(pieces[i], 64u * 1024);
      }
    }
    EXPECT_EQ(total, artifact.size());
    EXPECT_EQ(finished, 1);
  }
}

// With 1.2.0 running, 1.2.0-rc.1 ranks below it and v1.2.0+rebuild equals it, so neither counts as
// an update.
TEST_F(Feed, WhatIsNotNewerIsNotOffered) {
  for (const char* version : {"1.2.0", "1.1.9", "1.2.0-rc.1", "v1.2.0+rebuild"}) {
    offered = version;
    EXPECT_EQ(update_once(), "no update") << version;
  }
  EXPECT_EQ(read(target), "the old executable");
}

// The cases start from a valid offer, spoil it in one way and run the whole road. They expect the
// given error, an untouched executable and no other file beside it.
TEST_F(Feed, AnythingUntrustedIsRefusedAndTheExecutableStays) {
  Signer stranger;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  // The lambdas hold references to the fixture and to stranger, so they take effect when the loop
  // calls them, not here.
  const std::vector<Case> cases = {
      {"tampered artifact",
       [&] {
         // The change goes into served and not into artifact, so the signature still belongs to
         // the unaltered bytes.
         served = artifact;
         served[1000] ^= 1;
       },
       "The update's signature is not valid: the signature does not match the file"},
      {"another key", [&] { signature = stranger.sign(artifact); },
       "The update's signature is not valid: the signature was made with another key"},
      {"another key under our id",
       [&] {
         // With the id borrowed, the comparison of key ids passes and the signature check itself
         // has to refuse, hence a different message from the case above.
         stranger.id = signer.id;
         signature = stranger.sign(artifact);
       },
       "The update's signature is not valid: the signature does not match the file"},
      {"altered trusted comment",
       [&] {
         signature =
             signer.sign(artifact, true, "timestamp:2 file:other", "timestamp:1 file:quenlow");
       },
       "The update's signature is not valid: the signature's trusted comment was altered"},
      {"no signature", [&] { signature.clear(); }, "The update has no signature"},
      {"garbage signature", [&] { signature = "not base64!"; },
       "The update's signature is not valid: the signature is not Base64"},
      {"plain-http artifact", [&] { artifact_url = "http://127.0.0.1:1/quenlow"; },
       "The update's download is not an https address: http://127.0.0.1:1/quenlow"},
      {"cut download", [&] { cut_at = 100 * 1024; }, "The update download broke off"},
      {"no key in the build", [&] { settings.public_key.clear(); },
       "Updates are not set up in this build: it has no update signing key"},
      {"plain-http feed", [&] { settings.endpoint = "http://127.0.0.1:1/latest.json"; },
       "The update feed must be an https address: http://127.0.0.1:1/latest.json"},
      {"a manifest nested 400,000 deep",
       [&] {
         // The notes are 400,000 nested arrays: well-formed JSON, but a reader that recurses once
         // per level could run out of stack before it refuses them.
         manifest_text = R"({"version":"1.3.0","notes":)" + std::string(400000, '[') +
                         std::string(400000, ']') + "}";
       },
       "The update feed's answer is not an update manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One case gives stranger the signer's id, so a new key pair takes its place before the next
    // case.
    Signer fresh_stranger;
    stranger = fresh_stranger;
    served.clear();
    artifact_url.clear();
    manifest_text.clear();
    cut_at = 0;
    signature = signer.sign(artifact);
    settings.public_key = signer.public_key();
    settings.endpoint = server->base() + "/latest.json";
    c.arrange();
    std::string error = update_once();
    // Compares the beginning alone, so an error may go on with details.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(read(target), "the old executable");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"quenlow"}) << "no partial file is left";
  }
}

// The code network covers a feed that cannot be reached or has no manifest at its address. A bad
// offer, a malformed manifest and a download that breaks off are refused.
TEST_F(Feed, TheCommandsTellARefusalFromAFailureToReachTheFeed) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* command;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"plain-http feed", [&] { settings.endpoint = "http://127.0.0.1:1/latest.json"; }, "check",
       "refused"},
      {"no signature", [&] { signature.clear(); }, "check", "refused"},
      {"plain-http download", [&] { artifact_url = "http://127.0.0.1:1/quenlow"; }, "check",
       "refused"},
      {"malformed manifest", [&] { manifest_text = "{\"version\": "; }, "check", "refused"},
      {"unreachable feed", [&] { settings.endpoint = "https://127.0.0.1:1/latest.json"; }, "check",
       "network"},
      {"feed not found", [&] { settings.endpoint = server->base() + "/missing.json"; }, "check",
       "network"},
      {"bad signature", [&] { signature = Signer().sign(artifact); }, "download_and_install",
       "refused"},
      {"cut download", [&] { cut_at = 100 * 1024; }, "download_and_install", "refused"},
  };
  update::set_enabled(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    artifact_url.clear();
    manifest_text.clear();
    cut_at = 0;
    signature = signer.sign(artifact);
    settings.endpoint = server->base() + "/latest.json";
    c.arrange();
    test::HostFixture fx;
    // Has to follow c.arrange(), which may have changed the endpoint in settings.
    update::register_commands(fx.host(), settings);
    // Both kinds of case begin with a check. For the download cases it must succeed, since its rid
    // names the update to install: a stranger's signature passes the check and fails in the second
    // command.
    Outcome out = fx.call("plugin:updater|check");
    if (std::string(c.command) != "check") {
      ASSERT_TRUE(out.ok()) << out.error().dump();
      out = fx.call("plugin:updater|download_and_install", {{"rid", out.value()["rid"]}});
    }
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error()["code"], c.code) << out.error().dump();
    EXPECT_TRUE(out.error()["message"].is_string());
    EXPECT_EQ(read(target), "the old executable");
  }
  update::set_enabled(false);
}

TEST_F(Feed, AnExecutableThatIsNotWritableAnswersWhyBeforeAnyDownload) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  // The file keeps its own mode, but without write permission on the folder no new file can be put
  // in its place.
  fs::permissions(dir, fs::perms(0555));
  std::string error = update_once();
  // Restored before the expectations, so that TempDir can empty the folder whatever they find.
  fs::permissions(dir, fs::perms(0755));
  EXPECT_EQ(error, "This copy of Quenlow can't update itself: " + target.string() +
                       " is not writable (it may belong to a system package; update it there)");
  // Not even the manifest was fetched, so the refusal comes from check.
  EXPECT_EQ(server->request_count(), 0u);
}

}  // namespace
