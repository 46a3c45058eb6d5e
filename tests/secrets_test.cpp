/*
 * Drives the secret store through its page commands, and at times directly, against an in-memory
 * keychain that counts accesses and can refuse them. The store keeps its secrets as one JSON
 * object in the item "secrets"; its first use loads that item or, when it is absent, folds the
 * older separate items into it. The fixture gives each test a new keychain and backend, so a test
 * seeds items, runs commands, then compares answers, stored items and counters. The store itself
 * is process-wide state, which is why init runs before set_backend and why a new backend is what
 * makes it load again.
 */
#include "secrets/secrets.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/testing.h"

using namespace quenlow;
using namespace quenlow::secrets;

namespace {

const std::string kService = "com.quenlow.test";
// The accounts the fold looks up. With the consolidated item this makes five reads for a load that
// finds nothing.
const char* const kLegacy[] = {"aiProvider.openai.apiKey", "aiProvider.anthropic.apiKey",
                               "aiProvider.openrouter.apiKey", "mcp.accessToken"};
// The reason expected after the store's own prefix in each refused access, so it must equal the
// text the memory keychain gives.
const std::string kRefused = "refused by test keychain";

Json record(const std::string& code, const std::string& message) {
  return {{"code", code}, {"message", message}};
}

// The backend shares the keychain with the fixture, so tests can plant items, switch refusals on
// and read the counters behind the store's back.
class SecretsTest : public ::testing::Test {
 protected:
  SecretsTest() {
    secrets::init(kService);
    secrets::init("com.quenlow.other");  // a second call changes nothing
    secrets::set_backend(make_memory_backend(keychain));
    register_commands(fx.host());
  }

  // Writes into the map directly, so seeding does not raise the write counter the tests compare.
  void seed(const std::string& account, const std::string& data) {
    keychain->items[{kService, account}] = data;
  }
  std::optional<std::string> item(const std::string& account) {
    return keychain->item(kService, account);
  }
  int legacy_left() {
    int n = 0;
    for (const char* name : kLegacy) n += item(name).has_value();
    return n;
  }

  // Tests may replace this pointer. seed, item and legacy_left go through it and follow the new
  // keychain, but the store follows only after another set_backend.
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
  test::HostFixture fx;
};

}  // namespace

// Not a TEST_F, because the fixture's constructor calls init and the failure could no longer be
// seen.
TEST(SecretsDeathTest, UseBeforeInitStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where init never ran
  EXPECT_DEATH((void)secrets::get("mcp.accessToken"),
               "secrets::init must be called before any keychain access");
}

TEST_F(SecretsTest, FirstUseFoldsLegacyItemsIntoOne) {
  seed("aiProvider.openai.apiKey", "sk-openai");
  seed("mcp.accessToken", "tok");
  EXPECT_EQ(fx.call("secret_get", {{"key", "mcp.accessToken"}}).value(), "tok");
  // Keys come out in sorted order, so the stored text can be compared as a string.
  EXPECT_EQ(item("secrets"), R"({"aiProvider.openai.apiKey":"sk-openai","mcp.accessToken":"tok"})");
  EXPECT_EQ(legacy_left(), 0);
  EXPECT_EQ(keychain->writes, 1);
  // Loaded once: later commands use the cache.
  const int reads = keychain->reads;
  EXPECT_EQ(fx.call("secret_has", {{"key", "aiProvider.openai.apiKey"}}).value(), true);
  EXPECT_EQ(keychain->reads, reads);
}

TEST_F(SecretsTest, ConsolidatedItemIsReadAloneAndNothingIsWrittenWithoutSecrets) {
  seed("secrets", "{}");
  seed("aiProvider.openrouter.apiKey", "sk-or");
  // The seeded "{}" counts as a consolidated item although it is empty, so the older item is
  // neither read nor folded and the key is answered as null.
  EXPECT_EQ(fx.call("secret_get", {{"key", "aiProvider.openrouter.apiKey"}}).value(), nullptr);
  EXPECT_EQ(keychain->reads, 1);
  EXPECT_EQ(item("aiProvider.openrouter.apiKey"), "sk-or");
  EXPECT_EQ(keychain->writes + keychain->removes, 0);

  // No items at all: the fold finds nothing and leaves the keychain alone.
  auto empty = std::make_shared<MemoryKeychain>();
  secrets::set_backend(make_memory_backend(empty));
  EXPECT_EQ(fx.call("secret_has", {{"key", "mcp.accessToken"}}).value(), false);
  // One read for the consolidated item and one for each of the four older names.
  EXPECT_EQ(empty->reads, 5);
  EXPECT_EQ(empty->writes + empty->removes, 0);
  EXPECT_TRUE(empty->items.empty());
}

TEST_F(SecretsTest, SetGetHasDelete) {
  EXPECT_EQ(fx.call("secret_set", {{"key", "a.b"}, {"value", "one"}}).value(), nullptr);
  EXPECT_EQ(fx.call("secret_set", {{"key", "a.b"}, {"value", "two"}}).value(), nullptr);
  // Two spaces are a value like any other: only the empty string is refused, and nothing is
  // trimmed.
  EXPECT_EQ(fx.call("secret_set", {{"key", "blank"}, {"value", "  "}}).value(), nullptr);
  EXPECT_EQ(item("secrets"), R"({"a.b":"two","blank":"  "})");
  EXPECT_EQ(fx.call("secret_get", {{"key", "a.b"}}).value(), "two");
  EXPECT_EQ(fx.call("secret_get", {{"key", "never"}}).value(), nullptr);
  EXPECT_EQ(fx.call("secret_has", {{"key", "never"}}).value(), false);

  const int writes = keychain->writes;
  EXPECT_EQ(fx.call("secret_delete", {{"key", "never"}}).value(), nullptr);
  EXPECT_EQ(keychain->writes, writes) << "deleting an absent name writes nothing";
  EXPECT_EQ(fx.call("secret_delete", {{"key", "a.b"}}).value(), nullptr);
  EXPECT_EQ(item("secrets"), R"({"blank":"  "})");
  EXPECT_EQ(fx.call("secret_has", {{"key", "a.b"}}).value(), false);

  // A missing argument is answered as a plain string by the command layer, not as a code and
  // message record from the store.
  auto missing = fx.call("secret_set", {{"key", "x"}});
  EXPECT_EQ(missing.error(), Json("invalid args `value` for command `secret_set`: command "
                                  "secret_set missing required key value"));
}

TEST_F(SecretsTest, EmptyValueIsRefusedBeforeAnyKeychainAccess) {
  auto out = fx.call("secret_set", {{"key", "mcp.accessToken"}, {"value", ""}});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), record("secret_empty", "Refusing to store an empty secret"));
  // No read either: the value is checked before the first use would load the keychain.
  EXPECT_EQ(keychain->reads + keychain->writes, 0);
}

TEST_F(SecretsTest, RefusedWritesLeaveTheCacheAsItWas) {
  ASSERT_TRUE(fx.call("secret_set", {{"key", "k"}, {"value", "old"}}).ok());
  // From here the item can be read but not written, so each change must reach the keychain before
  // the cache takes it over.
  keychain->refuse_write.insert("secrets");
  const Json refused = record("keyring_write", "Could not write keychain entry: " + kRefused);
  EXPECT_EQ(fx.call("secret_set", {{"key", "k"}, {"value", "new"}}).error(), refused);
  EXPECT_EQ(fx.call("secret_get", {{"key", "k"}}).value(), "old");
  EXPECT_EQ(fx.call("secret_delete", {{"key", "k"}}).error(), refused);
  EXPECT_EQ(fx.call("secret_has", {{"key", "k"}}).value(), true);
  EXPECT_EQ(item("secrets"), R"({"k":"old"})");

  // A value the JSON writer cannot hold (only reachable from C++: page texts are UTF-8).
  keychain->refuse_write.clear();
  // The byte 0xff occurs in no valid UTF-8 text, so serializing fails. The old value must survive
  // in the cache, or the next set would fail on the same byte.
  EXPECT_EQ(
      to_json(secrets::set("k", "\xff").error()),
      record("keyring_write", "Could not serialize secrets: a name or value is not valid UTF-8"));
  EXPECT_EQ(secrets::get("k").value(), "old");
  ASSERT_TRUE(fx.call("secret_set", {{"key", "k"}, {"value", "new"}}).ok());
  EXPECT_EQ(item("secrets"), R"({"k":"new"})");
}

TEST_F(SecretsTest, FailedLoadsWriteNothingAndAreRetried) {
  struct Case {
    const char* name;
    // A pointer to the refusal set this case fills, so one loop body can block opening, reading or
    // writing.
    std::set<std::string> MemoryKeychain::*refuse;
    std::string account;
    Json expected;
    int legacy_after_failure;  // legacy items still present after the failed load
  };
  // One case for each stage of a load, in order. The refused older item is one that was not
  // seeded: a failed read must stop the load and not pass for an absent item.
  const std::vector<Case> cases = {
      {"consolidated read", &MemoryKeychain::refuse_read, "secrets",
       record("keyring_read", "Could not read keychain entry: " + kRefused), 2},
      {"consolidated entry", &MemoryKeychain::refuse_open, "secrets",
       record("keyring_open", "Could not open keychain entry: " + kRefused), 2},
      {"legacy read", &MemoryKeychain::refuse_read, "aiProvider.openrouter.apiKey",
       record("keyring_read", "Could not read keychain entry: " + kRefused), 2},
      {"fold write", &MemoryKeychain::refuse_write, "secrets",
       record("keyring_write", "Could not write keychain entry: " + kRefused), 2},
  };
  for (const auto& c : cases) {
    // A new keychain clears counters and refusals, and the new backend makes the store forget what
    // the previous case loaded.
    keychain = std::make_shared<MemoryKeychain>();
    secrets::set_backend(make_memory_backend(keychain));
    seed("aiProvider.anthropic.apiKey", "sk-ant");
    seed("mcp.accessToken", "tok");
    ((*keychain).*(c.refuse)).insert(c.account);

    auto out = fx.call("secret_get", {{"key", "mcp.accessToken"}});
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), c.expected) << c.name;
    EXPECT_EQ(legacy_left(), c.legacy_after_failure) << c.name;
    // Older items are deleted only after the consolidated one is written; otherwise a refused
    // write would lose the secrets.
    EXPECT_EQ(keychain->removes, 0) << c.name;
    EXPECT_FALSE(item("secrets").has_value()) << c.name;

    // The cache stayed unloaded: once the keychain behaves, the next command folds.
    ((*keychain).*(c.refuse)).clear();
    EXPECT_EQ(fx.call("secret_get", {{"key", "mcp.accessToken"}}).value(), "tok") << c.name;
    EXPECT_EQ(item("secrets"),
              R"({"aiProvider.anthropic.apiKey":"sk-ant","mcp.accessToken":"tok"})")
        << c.name;
    EXPECT_EQ(legacy_left(), 0) << c.name;
  }
}

TEST_F(SecretsTest, FailedLegacyDeletionsAreIgnored) {
  seed("aiProvider.openai.apiKey", "sk-openai");
  seed("mcp.accessToken", "tok");
  keychain->refuse_remove.insert("mcp.accessToken");
  EXPECT_EQ(fx.call("secret_get", {{"key", "aiProvider.openai.apiKey"}}).value(), "sk-openai");
  EXPECT_EQ(item("mcp.accessToken"), "tok");
  EXPECT_FALSE(item("aiProvider.openai.apiKey").has_value());
  // Each of the four older names gets one deletion try, counting the two that never existed and
  // the refused one.
  EXPECT_EQ(keychain->removes, 4);
}

TEST_F(SecretsTest, UnreadableItemFailsEveryCommandWithoutQuotingIt) {
  // Cut-off JSON, a list, a bare string, a value that is a number, a nested object, text after the
  // end, a number beyond the range of a double, and nesting 100000 deep.
  const std::vector<std::string> items = {
      R"({"aiProvider.openai.apiKey":"sk-SECRET)",
      R"(["sk-SECRET"])",
      R"("sk-SECRET")",
      R"({"mcp.accessToken":"sk-SECRET","n":42})",
      R"({"a":{"b":"sk-SECRET"}})",
      "{\"a\":\"sk-SECRET\"} sk-SECRET",
      R"({"a":"sk-SECRET","n":1e400})",
      std::string(100000, '[') + "\"sk-SECRET\"" + std::string(100000, ']'),
  };
  const std::vector<Json> calls = {
      {{"cmd", "secret_get"}, {"args", {{"key", "a"}}}},
      {{"cmd", "secret_has"}, {"args", {{"key", "a"}}}},
      {{"cmd", "secret_set"}, {"args", {{"key", "a"}, {"value", "v"}}}},
      {{"cmd", "secret_delete"}, {"args", {{"key", "a"}}}},
  };
  for (const auto& data : items) {
    seed("secrets", data);
    seed("mcp.accessToken", "legacy");
    // No new backend is needed between calls: a failed load leaves the cache unloaded, so each
    // command reads the item afresh.
    for (const auto& call : calls) {
      auto out = fx.call(call["cmd"], call["args"]);
      ASSERT_FALSE(out.ok()) << data;
      EXPECT_EQ(out.error().at("code"), "keyring_read") << data;
      const std::string message = out.error().at("message");
      EXPECT_EQ(message.rfind("Could not parse the consolidated keychain item: ", 0), 0u)
          << message;
      // Parser messages tend to quote their input, which would carry the secret into the error.
      EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    }
    EXPECT_EQ(item("secrets"), data) << "secret_set must not overwrite an unreadable item";
    EXPECT_EQ(item("mcp.accessToken"), "legacy");
  }
  EXPECT_EQ(keychain->writes + keychain->removes, 0);
}

TEST_F(SecretsTest, OperationsDoNotInterleave) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      // Each set rewrites the whole item, so two interleaved ones would drop a name. 8 threads
      // with 20 distinct names each must leave 160.
      for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(secrets::set("n" + std::to_string(t) + "." + std::to_string(i), "v").ok());
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(Json::parse(*item("secrets")).size(), 160u) << "a change was lost";
}
