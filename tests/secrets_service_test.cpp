// The secret store against a real Secret Service. Run through tests/with_secret_service.sh,
// which starts gnome-keyring in a private D-Bus session over a scratch home.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/json.h"
#include "secrets/secrets.h"

using namespace quenlow;
using namespace quenlow::secrets;

namespace {

const std::string kService = "com.quenlow.test.secret-service";

// Output of a fixed command line (no outside input reaches it).
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace

TEST(SecretService, FoldsStoresAndReadsBackThroughTheKeyring) {
  if (const char* missing = std::getenv("QUENLOW_SECRET_SERVICE_MISSING"))
    GTEST_SKIP() << "No Secret Service to test against: " << missing;
  ASSERT_NE(std::getenv("QUENLOW_SECRET_SERVICE"), nullptr)
      << "run through tests/with_secret_service.sh, which starts a private gnome-keyring "
         "(running this binary alone would touch the session's own keyring)";

  auto raw = make_secret_service_backend();
  ASSERT_TRUE(raw->write(kService, "aiProvider.openai.apiKey", "sk-openai").ok());
  ASSERT_TRUE(raw->write(kService, "mcp.accessToken", "tok").ok());
  ASSERT_EQ(raw->read(kService, "mcp.accessToken").value(), "tok");
  ASSERT_FALSE(raw->read(kService, "aiProvider.anthropic.apiKey").value().has_value())
      << "a missing item reads as absent, not as a failure";

  secrets::init(kService);
  secrets::set_backend(make_secret_service_backend());
  EXPECT_EQ(secrets::get("aiProvider.openai.apiKey").value(), "sk-openai");

  // One item holding exactly the two legacy secrets; the legacy items are gone.
  auto consolidated = raw->read(kService, "secrets");
  ASSERT_TRUE(consolidated.ok()) << consolidated.error();
  ASSERT_TRUE(consolidated.value().has_value());
  EXPECT_EQ(Json::parse(*consolidated.value()),
            Json::parse(R"({"aiProvider.openai.apiKey":"sk-openai","mcp.accessToken":"tok"})"));
  for (const char* name : {"aiProvider.openai.apiKey", "aiProvider.anthropic.apiKey",
                           "aiProvider.openrouter.apiKey", "mcp.accessToken"})
    EXPECT_FALSE(raw->read(kService, name).value().has_value()) << name;

  // Changes persist: a fresh cache over a fresh connection sees them.
  ASSERT_TRUE(secrets::set("aiProvider.anthropic.apiKey", "sk-ant").ok());
  ASSERT_TRUE(secrets::set("mcp.accessToken", "tok2").ok());
  ASSERT_TRUE(secrets::remove("aiProvider.openai.apiKey").ok());
  secrets::set_backend(make_secret_service_backend());
  EXPECT_EQ(secrets::get("aiProvider.anthropic.apiKey").value(), "sk-ant");
  EXPECT_EQ(secrets::get("mcp.accessToken").value(), "tok2");
  EXPECT_FALSE(secrets::has("aiProvider.openai.apiKey").value());

  // Other tools find the same single item by its attributes.
  EXPECT_EQ(Json::parse(run("secret-tool lookup service " + kService + " account secrets")),
            Json::parse(R"({"aiProvider.anthropic.apiKey":"sk-ant","mcp.accessToken":"tok2"})"));
  const std::string listing =
      run("secret-tool search --all service " + kService + " account secrets 2>&1");
  std::size_t items = 0;
  for (std::size_t at = listing.find("\n["); at != std::string::npos;
       at = listing.find("\n[", at + 1))
    ++items;
  items += listing.rfind('[', 0) == 0;
  EXPECT_EQ(items, 1u) << "rewrites must replace the item, not add another:\n" << listing;

  // A locked keyring is a read failure, not an empty store (the wrapper leaves no display, so
  // the unlock prompt fails at once): nothing loads and nothing is overwritten.
  run("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
      "--method org.freedesktop.Secret.Service.Lock "
      "\"['/org/freedesktop/secrets/collection/login']\"");
  secrets::set_backend(make_secret_service_backend());
  const Json locked = {
      {"code", "keyring_read"},
      {"message", "Could not read keychain entry: the keyring that holds the item is locked"}};
  EXPECT_EQ(to_json(secrets::get("mcp.accessToken").error()), locked);
  EXPECT_EQ(to_json(secrets::set("mcp.accessToken", "tok3").error()), locked);
}

TEST(SecretService, RemovingAMissingItemIsNoFailure) {
  if (const char* missing = std::getenv("QUENLOW_SECRET_SERVICE_MISSING"))
    GTEST_SKIP() << "No Secret Service to test against: " << missing;
  ASSERT_NE(std::getenv("QUENLOW_SECRET_SERVICE"), nullptr)
      << "run through tests/with_secret_service.sh";
  auto raw = make_secret_service_backend();
  EXPECT_TRUE(raw->remove(kService + ".none", "secrets").ok());
  EXPECT_FALSE(raw->read(kService + ".none", "secrets").value().has_value());
}
