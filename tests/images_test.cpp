/*
 * Exercises the image pools through three doors: the commands called by the page, the C++
 * functions behind them and the corvel-image scheme. Plain images are files named by the SHA-256
 * of their content under the workspace's images folder, and sealed ones are envelopes in its vault
 * folder. The fixture gives each test a workspace and a locked vault, and the tests then inspect
 * the files on disk as well as the answers. The active workspace and the vault's lock are
 * process-wide state, so steps within a test depend on their order. Downloads run against local
 * servers that misbehave in chosen ways.
 */
#include "images/images.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "workspace/config.h"
#include "workspace/move.h"
#include "http/testing.h"
#include "platform/headless/http_bridge.h"
#include "support/fake_http.h"
#include "support/app_home.h"
#include "vault/crypto.h"
#include "vault/vault.h"

using namespace quenlow;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace img = quenlow::images;
using namespace quenlow::test;

namespace {

// The shape in which a command reports a failure; comparing with it checks the code and the
// message together.
Json record(const std::string& code, const std::string& message) {
  return {{"code", code}, {"message", message}};
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Uses the library's own digest, so by itself it cannot reveal a wrong hash function.
// ZeroBytesAreAnEmptyImage compares with a literal digest instead.
std::string hash_of(std::string_view s) { return img::sha256_hex(bytes_of(s)); }
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Iterating as unsigned char matters: byte 0x89 must become 137. As a signed char it would be
// -119, which the command refuses as no u8.
Json byte_array(std::string_view s) {
  Json a = Json::array();
  for (unsigned char c : s) a.push_back(c);
  return a;
}

// A file renamed into place brings its own inode, so an unchanged number shows that the stored
// file was not replaced. A failed stat gives 0.
ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The error_code overload turns a missing folder into an empty list instead of an exception.
// Sorting is needed because directory order is unspecified.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Argon2 at its smallest: the tests unlock often.
const vault::KdfParams kTiny{"argon2id", 8, 1, 1};

// Every test has its own HOME with a config.json naming its own workspace folder.
class Images : public ::testing::Test {
 protected:
  // An earlier test in the same process may have left the vault open, so it is locked before the
  // test begins as well as after it.
  void SetUp() override {
    set_workspace(ws.path());
    vault::vault_lock();
    img::register_commands(fx.host());
  }
  void TearDown() override { vault::vault_lock(); }

  // Passing nullopt writes a config without an active path, which is how tests reach the
  // no_active_data_source answers. ASSERT_TRUE requires the void return type.
  static void set_workspace(std::optional<fs::path> folder) {
    workspace::DataSourceConfig c;
    if (folder) c.active_path = folder->string();
    ASSERT_TRUE(workspace::write_config(c));
  }
  // Spells out the pool's layout independently of the code under test: a hash beginning with "ab"
  // and extension "png" is found at images/ab/ab….png.
  fs::path plain(const std::string& hash, const std::string& ext) const {
    return ws / ("images/" + hash.substr(0, 2) + "/" + hash + "." + ext);
  }
  // The envelope's name carries no extension, so one hash has a single sealed file whatever
  // extension the caller names.
  fs::path sealed(const std::string& hash) const { return ws / ("vault/" + hash + ".enc"); }
  // Returns a value, so it cannot use ASSERT. A failure is recorded and the empty string is handed
  // back, which no later call accepts as a hash.
  std::string put(std::string_view content, const std::string& ext) {
    auto r = img::image_put_plain(bytes_of(content), ext);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value().hash : "";
  }
  Json ref(const std::string& hash, const std::string& ext) const {
    return {{"hash", hash}, {"ext", ext}};
  }
  // A new vault (a key of its own), left unlocked; unlock() opens it again after a lock.
  void new_vault() {
    // The material is kept because unlock() needs the salt, parameters and wrapped key of this
    // very vault. Calling new_vault again replaces it, after which envelopes sealed earlier no
    // longer open.
    auto m = vault::init("pw", kTiny);
    ASSERT_TRUE(m.ok());
    material = m.value();
  }
  void unlock() {
    ASSERT_TRUE(
        vault::unlock("pw", material.kdf_salt, material.kdf_params, material.wrapped_mek).ok());
  }

  // Members are built in this order and destroyed in reverse, so the private home exists before
  // the host fixture and outlasts it.
  AppHome home;
  TempDir ws;
  test::HostFixture fx;
  vault::VaultMaterial material;
};

}  // namespace

// --- Plain pool ---------------------------------------------------------------------------------

TEST_F(Images, PutReadListAndDeleteThroughTheCommands) {
  // The first byte lies outside ASCII, so the bytes must survive JSON as numbers. The escape ends
  // before "P", which is no hex digit.
  const std::string content = "\x89PNG fake image bytes";
  const std::string hash = hash_of(content);

  auto put = fx.call("image_put_plain", {{"bytes", byte_array(content)}, {"ext", "png"}});
  ASSERT_TRUE(put.ok()) << put.error().dump();
  EXPECT_EQ(put.value().dump(), Json({{"hash", hash}, {"byteSize", content.size()}}).dump());
  EXPECT_EQ(read_file(plain(hash, "png")), content);
  // Only the image is in its shard: the temporary file was renamed into place.
  EXPECT_EQ(names_in(plain(hash, "png").parent_path()), std::vector<std::string>{hash + ".png"});

  // The same bytes again: same answer, the file is left alone.
  const ino_t first = inode_of(plain(hash, "png"));
  auto again = fx.call("image_put_plain", {{"bytes", byte_array(content)}, {"ext", "png"}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), put.value());
  // The same inode means that the second put recognised the stored content and did not write a new
  // file over it.
  EXPECT_EQ(inode_of(plain(hash, "png")), first);

  // Another extension stores a second file under the same hash.
  ASSERT_TRUE(fx.call("image_put_plain", {{"bytes", byte_array(content)}, {"ext", "jpg"}}).ok());
  EXPECT_EQ(read_file(plain(hash, "jpg")), content);

  auto read = fx.call("image_read", ref(hash, "png"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), vault::crypto::base64_encode(bytes_of(content), true));

  auto listing = fx.call("image_list_files");
  ASSERT_TRUE(listing.ok());
  // The listing follows directory order, which is unspecified. Both entries share a hash, so after
  // sorting the extension decides and jpg comes before png.
  auto plain_entries = listing.value()["plain"];
  std::sort(plain_entries.begin(), plain_entries.end());
  EXPECT_EQ(plain_entries, Json::parse(R"([{"hash":")" + hash + R"(","ext":"jpg"},{"hash":")" +
                                       hash + R"(","ext":"png"}])"));
  EXPECT_EQ(listing.value()["vault"], Json::array());

  EXPECT_EQ(fx.call("image_delete_plain", ref(hash, "png")).value(), nullptr);
  EXPECT_FALSE(fs::exists(plain(hash, "png")));
  EXPECT_TRUE(fs::exists(plain(hash, "png").parent_path())) << "the shard folder stays";
  // Already gone: still null.
  EXPECT_EQ(fx.call("image_delete_plain", ref(hash, "png")).value(), nullptr);
  // No vault folder has been made in this test, yet deleting from it still answers null: deletion
  // asks for absence, not for a file to remove.
  EXPECT_EQ(fx.call("image_delete_vault", {{"hash", hash}}).value(), nullptr);

  // The jpg copy is still stored under this hash. A read does not fall back to another extension.
  EXPECT_EQ(fx.call("image_read", ref(hash, "gif")).error(),
            record("not_found", "No image bytes for hash " + hash));
}

TEST_F(Images, ZeroBytesAreAnEmptyImage) {
  auto r = fx.call("image_put_plain", {{"bytes", Json::array()}, {"ext", "png"}});
  ASSERT_TRUE(r.ok());
  // The well-known SHA-256 digest of empty input, written out so that the hash function is checked
  // against a value from outside the code.
  const std::string empty_hash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(r.value(), Json({{"hash", empty_hash}, {"byteSize", 0}}));
  EXPECT_TRUE(fs::exists(plain(empty_hash, "png")));
  EXPECT_EQ(fs::file_size(plain(empty_hash, "png")), 0u);
  // A present but empty file reads as empty base64 and not as not_found. Downloads are stricter
  // and refuse an empty body.
  EXPECT_EQ(fx.call("image_read", ref(empty_hash, "png")).value(), "");
}

// Callers see one failure at a time, so the order of checks is part of the contract: hash first,
// then extension, then workspace.
TEST_F(Images, ReferencesAreCheckedHashThenExtensionThenWorkspace) {
  const std::string good = hash_of("x");
  const Json bad_hash = record("bad_hash", "Hash must be a 64-char lowercase hex string");
  const Json bad_ext = record("bad_ext", "Extension must be 1-8 lowercase alphanum chars");
  const Json no_ws = record("no_active_data_source", "No active data source configured");
  struct Case {
    const char* name;
    std::string hash;
    std::string ext;
    Json expected;
  };
  // Each row breaks one rule, except the one that breaks two to show which is reported. The
  // climbing hash is "../" plus 61 digits, exactly 64 characters, so its length passes and the
  // character check must catch it.
  const std::vector<Case> cases = {
      {"upper-case hash", upper(good), "png", bad_hash},
      {"63 characters", good.substr(1), "png", bad_hash},
      {"65 characters", good + "a", "png", bad_hash},
      {"not hex", std::string(64, 'g'), "png", bad_hash},
      {"climbing hash", "../" + good.substr(3), "png", bad_hash},
      {"hash before extension", upper(good), "JPG", bad_hash},
      {"upper-case extension", good, "JPG", bad_ext},
      {"empty extension", good, "", bad_ext},
      {"nine characters", good, "abcdefghi", bad_ext},
      {"dotted extension", good, "png/../x", bad_ext},
      {"eight characters pass", good, "abcdefgh",
       record("not_found", "No image bytes for hash " + good)},
  };
  for (const auto& c : cases) {
    for (const char* cmd : {"image_read", "image_delete_plain", "image_encrypt_to_vault",
                            "image_decrypt_from_vault"}) {
      auto r = fx.call(cmd, ref(c.hash, c.ext));
      // The not_found row is a valid reference to an image that was never stored. The commands
      // differ in how they answer that, for instance deletion gives null, so its record is
      // compared for image_read alone.
      if (cmd == std::string("image_read")) {
        EXPECT_EQ(r.error(), c.expected) << c.name;
      } else if (c.expected["code"] != "not_found") {
        EXPECT_EQ(r.error(), c.expected) << c.name << " / " << cmd;
      }
    }
  }
  // This command takes no extension, and image_put_plain takes no hash, so each is checked for the
  // one part it receives.
  EXPECT_EQ(fx.call("image_delete_vault", {{"hash", upper(good)}}).error(), bad_hash);
  EXPECT_EQ(fx.call("image_put_plain", {{"bytes", byte_array("x")}, {"ext", "JPG"}}).error(),
            bad_ext);

  // The workspace comes last: a bad reference is reported even without one.
  set_workspace(std::nullopt);
  EXPECT_EQ(fx.call("image_read", ref(upper(good), "png")).error(), bad_hash);
  EXPECT_EQ(fx.call("image_read", ref(good, "JPG")).error(), bad_ext);
  EXPECT_EQ(fx.call("image_put_plain", {{"bytes", byte_array("x")}, {"ext", "JPG"}}).error(),
            bad_ext);
  // The references here are valid, so the missing workspace is the first thing left to complain
  // about. Nothing listens on the closed port, which makes the download fail before it needs a
  // folder to store into.
  for (const auto& [cmd, args] : std::vector<std::pair<std::string, Json>>{
           {"image_put_plain", {{"bytes", byte_array("x")}, {"ext", "png"}}},
           {"image_read", ref(good, "png")},
           {"image_list_files", Json::object()},
           {"image_delete_plain", ref(good, "png")},
           {"image_delete_vault", {{"hash", good}}},
           {"image_encrypt_to_vault", ref(good, "png")},
           {"image_decrypt_from_vault", ref(good, "png")},
           {"image_download_to_pool",
            {{"url", "http://127.0.0.1:" + std::to_string(test::closed_port())}}},
       }) {
    auto r = fx.call(cmd, args);
    if (cmd == "image_download_to_pool") {
      EXPECT_EQ(r.error()["code"], "http_request") << "the fetch comes before the workspace";
    } else {
      EXPECT_EQ(r.error(), no_ws) << cmd;
    }
  }
}

TEST_F(Images, BytesAreReadStrictly) {
  struct Case {
    Json bytes;
    std::string reason;
  };
  // The first row has a valid 1 before the 256, so a single bad element refuses the whole call. A
  // base64 string is refused too, although image_read answers with one.
  for (const auto& c : std::vector<Case>{
           {Json::array({1, 256}), "invalid value: integer `256`, expected u8"},
           {Json::array({-1}), "invalid value: integer `-1`, expected u8"},
           {Json::array({1.5}), "invalid type: floating point `1.5`, expected u8"},
           {Json::array({"7"}), "invalid type: string \"7\", expected u8"},
           {Json::array({nullptr}), "invalid type: null, expected u8"},
           {Json("AAEC"), "invalid type: string \"AAEC\", expected a sequence"},
       }) {
    auto r = fx.call("image_put_plain", {{"bytes", c.bytes}, {"ext", "png"}});
    // The error is a plain string and not a code and message record, because the arguments are
    // refused before the command's own work begins.
    EXPECT_EQ(r.error(), "invalid args `bytes` for command `image_put_plain`: " + c.reason)
        << c.bytes.dump();
  }
  EXPECT_FALSE(fs::exists(ws / "images")) << "nothing is written for refused arguments";
}

TEST_F(Images, AFileAlreadyThereCountsOnlyWhenWhole) {
  // Two ways for an existing file to be wrong: the png is too short, while the gif has the right
  // 5000 bytes in length but other content. A check by size alone would accept the gif.
  const std::string content(5000, 'q');
  const std::string hash = hash_of(content);
  // A truncated copy, as an interrupted write of an older build leaves it, and a foreign file.
  write_file(plain(hash, "png"), content.substr(0, 1000));
  write_file(plain(hash, "gif"), std::string(5000, 'z'));
  put(content, "png");
  put(content, "gif");
  // Both puts must have replaced what they found, as the name promises this content to every later
  // reader.
  EXPECT_EQ(read_file(plain(hash, "png")), content);
  EXPECT_EQ(read_file(plain(hash, "gif")), content);
}

TEST_F(Images, FileFaultsAnswerTheirRecordsAndLeaveNothingHalfWritten) {
  const std::string content = "fault";
  const std::string hash = hash_of(content);
  const auto png = plain(hash, "png");
  const auto q = [](const fs::path& p) { return "\"" + p.string() + "\""; };

  // A folder where the file belongs: it cannot be replaced, read or deleted.
  fs::create_directories(png / "inside");
  // A file cannot be renamed over a folder, so the put fails at its last step, when the temporary
  // file already exists and has to be removed again.
  EXPECT_EQ(img::image_put_plain(bytes_of(content), "png").error().message,
            "Failed to write " + q(png) + ": Is a directory");
  EXPECT_EQ(names_in(png.parent_path()), std::vector<std::string>{hash + ".png"})
      << "no temporary file left";
  EXPECT_EQ(fx.call("image_read", ref(hash, "png")).error(),
            record("read", "Failed to read " + q(png) + ": Is a directory"));
  // A missing file counts as deleted, but a folder under the image's name is a real failure and is
  // reported.
  EXPECT_EQ(fx.call("image_delete_plain", ref(hash, "png")).error(),
            record("delete", "Failed to delete " + q(png) + ": Is a directory"));
  // Clears the tree so that a plain file can take the place of the images folder itself.
  fs::remove_all(ws / "images");

  // A file where the pool's folder belongs.
  write_file(ws / "images", "not a folder");
  auto made = img::image_put_plain(bytes_of(content), "png");
  EXPECT_EQ(made.error().code, "mkdir");
  // rfind with position 0 tests for a prefix. The system's own reason after the colon is left
  // open.
  EXPECT_EQ(made.error().message.rfind("Failed to create " + q(png.parent_path()) + ": ", 0), 0u)
      << made.error().message;
  // A missing images folder lists as empty, but something there that is not a folder is an error,
  // so a broken pool is not mistaken for an empty one.
  EXPECT_EQ(fx.call("image_list_files").error(),
            record("read_dir", "Failed to read " + q(ws / "images") + ": Not a directory"));
}

// The listing is more lenient than the commands: an upper-case hash or a long extension is
// reported, while misplaced files, temporary files, folders and other names are passed over.
TEST_F(Images, ListingReportsWhatIsThereAndOnlyPoolNames) {
  const std::string a = hash_of("a"), b = hash_of("b"), c = hash_of("c");
  write_file(plain(a, "png"), "a");
  write_file(ws / ("images/" + upper(b).substr(0, 2) + "/" + upper(b) + ".png"),
             "b");                         // upper-case hex
  write_file(plain(c, "heic12345"), "c");  // over-long ext
  write_file(ws / ("images/" + a + ".png"), "directly in images");
  write_file(ws / ("images/aa/" + a), "no extension");
  write_file(ws / ("images/aa/" + a + "."), "empty extension");
  write_file(ws / "images/aa/notahash.png", "other name");
  write_file(ws / ("images/aa/." + a + ".png.1a2b.tmp"), "temporary");
  // The name alone would qualify; it is left out because it is a folder.
  fs::create_directories(ws / ("images/aa/" + c + ".png"));  // a folder with a pool name
  write_file(sealed(a), "sealed a");
  write_file(ws / ("vault/" + upper(b) + ".enc"), "sealed b");
  write_file(ws / ("vault/" + c + ".txt"), "not an envelope");
  write_file(ws / ("vault/sub/" + c + ".enc"), "nested");

  auto listing = img::image_list_files();
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  std::vector<std::string> plain_seen, vault_seen = listing.value().vault;
  for (const auto& e : listing.value().plain) plain_seen.push_back(e.hash + "." + e.ext);
  std::sort(plain_seen.begin(), plain_seen.end());
  std::sort(vault_seen.begin(), vault_seen.end());
  std::vector<std::string> plain_expected = {a + ".png", upper(b) + ".png", c + ".heic12345"};
  std::vector<std::string> vault_expected = {a, upper(b)};
  std::sort(plain_expected.begin(), plain_expected.end());
  std::sort(vault_expected.begin(), vault_expected.end());
  EXPECT_EQ(plain_seen, plain_expected);
  EXPECT_EQ(vault_seen, vault_expected);

  // What the listing reports is not always a valid reference.
  EXPECT_EQ(fx.call("image_delete_plain", ref(upper(b), "png")).error()["code"], "bad_hash");
  EXPECT_EQ(fx.call("image_delete_plain", ref(c, "heic12345")).error()["code"], "bad_ext");

  // No pool folders at all: two empty lists.
  set_workspace(home.path());
  EXPECT_EQ(fx.call("image_list_files").value().dump(), R"({"plain":[],"vault":[]})");
}

// --- Moves between the pools
// ----------------------------------------------------------------------

TEST_F(Images, MovesBetweenPoolsUnlockedAndLocked) {
  const std::string content = "hidden picture";
  const std::string hash = put(content, "png");
  // The vault's own error travels as JSON text inside the message string, so a reader has to parse
  // the message once more to get at its code.
  const Json locked =
      record("vault_error", R"({"code":"vault_locked","message":"Vault is locked"})");

  // Locked: nothing can be sealed.
  EXPECT_EQ(fx.call("image_encrypt_to_vault", ref(hash, "png")).error(), locked);
  // The refusal comes before any folder is created.
  EXPECT_FALSE(fs::exists(ws / "vault"));

  new_vault();
  ASSERT_EQ(fx.call("image_encrypt_to_vault", ref(hash, "png")).value(), nullptr);
  // An envelope is the ciphertext, as long as the content, plus a nonce and a tag. The fixed
  // overhead lets the expected size be computed without the key.
  EXPECT_EQ(fs::file_size(sealed(hash)), content.size() + vault::kNonceSize + vault::kTagSize);
  EXPECT_EQ(read_file(sealed(hash)).find(content), std::string::npos) << "sealed, not copied";
  EXPECT_TRUE(fs::exists(plain(hash, "png"))) << "the plain file is the caller's to delete";
  // Moving an image is two calls, seal and then delete. Sealing leaves the plain file alone, so a
  // failure between them loses nothing.
  ASSERT_EQ(fx.call("image_delete_plain", ref(hash, "png")).value(), nullptr);

  // Only in the vault: readable while unlocked.
  EXPECT_EQ(fx.call("image_read", ref(hash, "png")).value(),
            vault::crypto::base64_encode(bytes_of(content), true));
  EXPECT_EQ(fx.call("image_list_files").value()["vault"], Json::array({hash}));

  vault::vault_lock();
  EXPECT_EQ(fx.call("image_read", ref(hash, "png")).error(), locked);
  // Unsealing needs the key. The repeated sealing that follows does not, since its envelope is
  // already there, even though the plain source has been deleted.
  EXPECT_EQ(fx.call("image_decrypt_from_vault", ref(hash, "png")).error(), locked);
  // Already sealed: succeeds without the key.
  EXPECT_EQ(fx.call("image_encrypt_to_vault", ref(hash, "png")).value(), nullptr);

  unlock();
  ASSERT_EQ(fx.call("image_decrypt_from_vault", ref(hash, "png")).value(), nullptr);
  EXPECT_EQ(read_file(plain(hash, "png")), content);
  EXPECT_TRUE(fs::exists(sealed(hash))) << "the vault file stays";

  // Another vault's key does not open it.
  ASSERT_EQ(fx.call("image_delete_plain", ref(hash, "png")).value(), nullptr);
  // The password is the same as before but the vault has a new key, so the envelope on disk no
  // longer opens.
  new_vault();
  EXPECT_EQ(fx.call("image_decrypt_from_vault", ref(hash, "png")).error(),
            record("vault_error",
                   R"({"code":"vault_decrypt","message":"Wrong key or corrupted envelope"})"));
  // A failed decryption must not leave a plain file behind, as a later read would take it for the
  // image.
  EXPECT_FALSE(fs::exists(plain(hash, "png")));

  // Neither file: each direction names its missing source.
  const std::string other = hash_of("other");
  const auto q = [](const fs::path& p) { return "\"" + p.string() + "\""; };
  // This hash was never stored. Each direction names the path it wanted to read, so the two
  // messages tell which pool lacked the file.
  EXPECT_EQ(fx.call("image_encrypt_to_vault", ref(other, "png")).error(),
            record("read", "Failed to read plain source " + q(plain(other, "png")) +
                               ": No such file or directory"));
  EXPECT_EQ(fx.call("image_decrypt_from_vault", ref(other, "png")).error(),
            record("read", "Failed to read vault source " + q(sealed(other)) +
                               ": No such file or directory"));
}

// Callers delete the plain file once sealing succeeds. Accepting a broken envelope as already done
// would therefore destroy the last good copy.
TEST_F(Images, ASealedFileIsTakenAsDoneOnlyWhenWhole) {
  const std::string content(3000, 's');
  const std::string hash = put(content, "png");
  const auto envelope_size = content.size() + vault::kNonceSize + vault::kTagSize;

  // Truncated, while locked: not taken as sealed (the plain file would be deleted next).
  new_vault();
  ASSERT_TRUE(img::image_encrypt_to_vault(hash, "png").ok());
  const std::string whole = read_file(sealed(hash));
  write_file(sealed(hash), whole.substr(0, 100));
  vault::vault_lock();
  // With the vault locked the envelope cannot be rebuilt, so the call must fail instead of
  // reporting the 100-byte remnant as sealed.
  EXPECT_EQ(fx.call("image_encrypt_to_vault", ref(hash, "png")).error()["code"], "vault_error");
  // The remnant is left as it was; replacing it has to wait for the key.
  EXPECT_EQ(fs::file_size(sealed(hash)), 100u);

  // Unlocked: sealed again.
  unlock();
  ASSERT_EQ(fx.call("image_encrypt_to_vault", ref(hash, "png")).value(), nullptr);
  EXPECT_EQ(fs::file_size(sealed(hash)), envelope_size);

  // Sealed under another vault's key, or of the right size but damaged: sealed again too.
  for (bool damaged : {false, true}) {
    // The first pass changes the vault, leaving an envelope under a foreign key. The second flips
    // one bit at offset 40, which keeps the size right, so only an attempt to open the envelope
    // can tell.
    if (damaged) {
      std::string bad = read_file(sealed(hash));
      bad[40] ^= 1;
      write_file(sealed(hash), bad);
    } else {
      new_vault();
    }
    ASSERT_EQ(fx.call("image_encrypt_to_vault", ref(hash, "png")).value(), nullptr);
    // Removing the plain file forces the next read through the vault, which proves that the new
    // envelope opens with the current key.
    ASSERT_TRUE(img::image_delete_plain(hash, "png").ok());
    EXPECT_EQ(text_of(img::image_read(hash, "png").value()), content) << damaged;
    // Puts the plain file back, because the next pass needs a source to seal from.
    put(content, "png");
  }

  // A damaged plain file is restored from the vault rather than taken as done.
  write_file(plain(hash, "png"), content.substr(0, 10));
  ASSERT_EQ(fx.call("image_decrypt_from_vault", ref(hash, "png")).value(), nullptr);
  EXPECT_EQ(read_file(plain(hash, "png")), content);
}

TEST_F(Images, ExportReadsPlainOrUnlockedVaultImages) {
  const std::string hash = put("for export", "png");
  // The result has two layers: the outer one carries failures, the inner optional says whether
  // there are bytes to export.
  EXPECT_EQ(text_of(*img::read_export_bytes(hash, "png").value()), "for export");

  new_vault();
  ASSERT_TRUE(img::image_encrypt_to_vault(hash, "png").ok());
  ASSERT_TRUE(img::image_delete_plain(hash, "png").ok());
  EXPECT_EQ(text_of(*img::read_export_bytes(hash, "png").value()), "for export");
  vault::vault_lock();
  // Where image_read answers a locked vault with an error, an export gets an empty optional, the
  // same as for an image that does not exist. Bad references and a missing workspace remain
  // errors.
  EXPECT_FALSE(img::read_export_bytes(hash, "png").value().has_value())
      << "locked: no bytes, no failure";
  EXPECT_FALSE(img::read_export_bytes(hash_of("none"), "png").value().has_value());
  EXPECT_EQ(img::read_export_bytes(upper(hash), "png").error().code, "bad_hash");
  set_workspace(std::nullopt);
  EXPECT_EQ(img::read_export_bytes(hash, "png").error().code, "no_active_data_source");
}

// --- The corvel-image scheme
// ----------------------------------------------------------------------

TEST_F(Images, SchemeAnswers) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)";
  const std::string png = put("png bytes", "png");
  const std::string jpeg = put("jpeg bytes", "jpeg");
  const std::string heic = put("heic bytes", "heic");
  const std::string hidden = put(svg, "svg");
  new_vault();
  ASSERT_TRUE(img::image_encrypt_to_vault(hidden, "svg").ok());
  ASSERT_TRUE(img::image_delete_plain(hidden, "svg").ok());
  const std::string broken = hash_of("broken");
  // Named like an envelope but not sealed by any vault, so opening it fails even while the vault
  // is unlocked.
  write_file(sealed(broken), std::string(64, 'x'));
  const std::string folder_hash = hash_of("folder");
  fs::create_directories(plain(folder_hash, "png"));

  struct Case {
    std::string uri;
    int status;
    std::string body;
    std::string type;  // Content-Type of a 200
  };
  // Status 400 means that the address has no name with an extension in its host part; every other
  // refusal is 404 with a short reason as the body. In the localhost row the host is "localhost",
  // so the image name in the path is not considered. A path, query or fragment after a good name
  // is ignored.
  const std::vector<Case> unlocked_cases = {
      {"corvel-image://" + png + ".png", 200, "png bytes", "image/png"},
      {"corvel-image://" + jpeg + ".jpeg", 200, "jpeg bytes", "image/jpeg"},
      {"corvel-image://" + heic + ".heic", 200, "heic bytes", "application/octet-stream"},
      // The address's extension decides the type, whatever the file holds.
      {"corvel-image://" + hidden + ".svg", 200, svg, "image/svg+xml"},
      {"corvel-image://" + png + ".png/ignored?x=1#y", 200, "png bytes", "image/png"},
      {"corvel-image://" + png, 400, "missing extension", ""},
      {"corvel-image://localhost/" + png + ".png", 400, "missing extension", ""},
      {"corvel-image://", 400, "missing extension", ""},
      {"not a url", 400, "missing extension", ""},
      {"corvel-image://" + upper(png) + ".png", 404, "bad hash", ""},
      {"corvel-image://a.b." + png + ".png", 404, "bad hash", ""},
      {"corvel-image://" + png + ".PNG", 404, "bad ext", ""},
      {"corvel-image://" + png + ".", 404, "bad ext", ""},
      {"corvel-image://" + png + ".gif", 404, "not found: " + png + ".gif", ""},
      {"corvel-image://" + broken + ".png", 404, "vault decrypt failed", ""},
      {"corvel-image://" + folder_hash + ".png", 404,
       "read \"" + plain(folder_hash, "png").string() + "\": Is a directory", ""},
  };
  auto check = [](const Case& c) {
    auto r = img::serve(c.uri);
    EXPECT_EQ(r.status, c.status) << c.uri;
    EXPECT_EQ(r.body, c.body) << c.uri;
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Successful answers carry exactly these two headers, while refusals carry none.
    if (c.status == 200) {
      EXPECT_EQ(r.headers, (Headers{{"Content-Type", c.type}, {"Cache-Control", "no-cache"}}))
          << c.uri;
    } else {
      EXPECT_EQ(r.headers, Headers{}) << c.uri;
    }
  };
  for (const auto& c : unlocked_cases) check(c);

  vault::vault_lock();
  // The locked vault affects images that exist only there. A plain image is still served, as the
  // next line shows.
  check({"corvel-image://" + hidden + ".svg", 404, "vault locked", ""});
  check({"corvel-image://" + png + ".png", 200, "png bytes", "image/png"});
  set_workspace(std::nullopt);
  check({"corvel-image://" + png + ".png", 404, "no active data source", ""});
}

TEST_F(Images, HeadlessBackendServesTheSchemeAtItsRoute) {
  const std::string hash = put("over http", "webp");
  // The handler is the one the web view uses. The bridge reaches it through the platform's scheme
  // table, so it is registered before the bridge starts.
  fx.platform().schemes().add("corvel-image", img::serve);
  platform::HttpBridge bridge(fx.platform(), platform::random_token());
  const int port = bridge.start();
  httplib::Client client("127.0.0.1", port);
  auto found = client.Get("/corvel-image/" + hash + ".webp");
  // The client's result is empty when the connection fails, so it must be tested before it is
  // dereferenced.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200);
  EXPECT_EQ(found->body, "over http");
  EXPECT_EQ(found->get_header_value("Content-Type"), "image/webp");
  EXPECT_EQ(found->get_header_value("Cache-Control"), "no-cache");
  auto missing = client.Get("/corvel-image/" + hash);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(missing->body, "missing extension");
  bridge.stop();
}

// --- Download
// -------------------------------------------------------------------------------------

TEST(ImageContentType, Normalization) {
  struct Case {
    std::optional<std::string> header;
    std::string normalized;
    std::optional<std::string_view> ext;
  };
  // Parameters after ";" are cut, blanks around the type trimmed and letters lowered, so "
  // Image/JPEG ; charset=binary" becomes "image/jpeg" and then "jpg". A header with a byte such as
  // 0x7f or 0xc3 normalizes to the empty string, just like an absent one, and so has no extension.
  for (const auto& c : std::vector<Case>{
           {"image/png", "image/png", "png"},
           {" Image/JPEG ; charset=binary", "image/jpeg", "jpg"},
           {"\timage/jpg;q=1", "image/jpg", "jpg"},
           {"image/SVG+xml", "image/svg+xml", "svg"},
           {"image/svg", "image/svg", std::nullopt},
           {"text/html; charset=utf-8", "text/html", std::nullopt},
           {"image/png\x7f", "", std::nullopt},
           {"image/p\xc3\xa9ng", "", std::nullopt},
           {std::nullopt, "", std::nullopt},
       }) {
    const auto n = img::normalize_content_type(c.header);
    EXPECT_EQ(n, c.normalized) << c.header.value_or("(none)");
    EXPECT_EQ(img::extension_for_content_type(n), c.ext) << n;
  }
}

namespace {

// Sends the status line and headers at once, then holds the body back.
void serve_stalled_body(httplib::Server& s, const std::string& path) {
  s.Get(path, [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
      // offset counts the bytes already sent, so it is 0 on the first call alone. The client then
      // has its headers and four bytes before the wait, which places the timeout in reading the
      // body and not in the request.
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

// The handler runs on the server's thread after this function has returned, so it captures the
// arguments by copy.
void serve(httplib::Server& s, const std::string& path, int status, std::string type,
           std::string body) {
  s.Get(path, [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    if (!type.empty()) res.set_header("Content-Type", type);
    res.body = body;
  });
}

// Trust settings are process-wide. Restoring them in a destructor also covers an ASSERT that
// returns early from the test.
class TrustGuard {
 public:
  ~TrustGuard() { http::testing::restore_trust(); }
};

// Answers every connection with one fixed response, byte for byte: headers the fake server
// would not send (none at all, or bytes outside visible ASCII).
class RawServer {
 public:
  // The address is zeroed, so the port is 0 and the system picks a free one, which getsockname
  // then reads back. A failed socket call leaves fd_ at -1 and is caught by bind. The thread
  // starts last, when the members it uses are set.
  explicit RawServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("raw server: cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;  // the listening socket was shut down
        std::string got;
        char buf[4096];
        // Reads up to the blank line that ends the request's headers, so the answer is not sent
        // before the request has arrived. A closed or failing connection ends the loop too.
        while (got.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = ::read(c, buf, sizeof buf);
          if (n <= 0) break;
          got.append(buf, static_cast<std::size_t>(n));
        }
        (void)!::write(c, response_.data(), response_.size());
        ::close(c);
      }
    });
  }
  // The order matters: shutdown wakes the blocked accept so that the thread can end, join waits
  // for it, and the descriptor is closed after that, when no thread can still be using its number.
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

TEST_F(Images, DownloadCases) {
  // Declared first, so it is destroyed last and trust is restored after the servers have stopped.
  TrustGuard guard;
  // Exactly the largest size allowed. Served as it is, it must be stored; with one byte more it
  // must be refused as too_large.
  const std::string exact(img::kMaxDownloadBytes, 'e');
  test::FakeServer web;
  auto& r = web.routes();
  serve(r, "/a.gif", 200, "image/png", "png body");
  serve(r, "/upper", 200, "image/JPEG; charset=binary", "jpeg body");
  serve(r, "/svg", 200, "image/svg", "<svg/>");
  serve(r, "/html", 200, "text/html", "<p>page</p>");
  serve(r, "/empty", 200, "image/png", "");
  serve(r, "/missing", 404, "image/png", "gone");
  serve(r, "/exact", 200, "image/webp", exact);
  serve(r, "/over", 200, "image/webp", exact + "!");
  r.Get("/moved",
        [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/a.gif"); });
  r.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("ftp://127.0.0.1/x.png");
  });
  // Holds back the whole response, headers included, so the shortened timeout strikes while the
  // request is still being made.
  r.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "image/png");
  });
  serve_stalled_body(r, "/stall");
  web.start();

  const auto ca = test::make_ca_signed_identity();
  test::FakeServer secure(ca);
  serve(secure.routes(), "/img", 200, "image/avif", "avif body");
  secure.start();
  test::FakeServer rogue(test::make_self_signed_identity());
  serve(rogue.routes(), "/img", 200, "image/avif", "rogue body");
  rogue.start();
  // With this authority as the sole trusted one, the secure server's certificate is accepted and
  // the rogue's self-signed one is refused, whatever the machine itself trusts.
  http::testing::trust_only(ca.ca_pem);
  // The first raw response has no Content-Type and the second has a control byte in it. Both
  // normalize to an empty type, which is why their expected messages end right after the colon.
  RawServer untyped("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nbytes");
  RawServer unreadable(
      "HTTP/1.1 200 OK\r\nContent-Type: image/png\x01\r\nContent-Length: 5\r\n"
      "Connection: close\r\n\r\nbytes");

  const std::string base = web.base();
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x.png";
  struct Case {
    std::string url;
    std::string code;          // "" for success
    std::string message = {};  // exact, or the prefix when it ends in "…"
    std::string content = {};  // stored bytes of a success
    std::string ext = {};
    // The stalled routes wait 1500 ms, so 700 ms is short enough to time out there; the other rows
    // keep the normal limit.
    std::chrono::milliseconds timeout = img::kDownloadTimeout;  // shortened for the stalls
  };
  const std::vector<Case> cases = {
      {base + "/a.gif", "", "", "png body", "png"},  // the type decides the extension
      {base + "/upper", "", "", "jpeg body", "jpg"},
      {base + "/moved", "", "", "png body", "png"},
      {secure.base() + "/img", "", "", "avif body", "avif"},
      {base + "/exact", "", "", exact, "webp"},
      {upper(base) + "/a.gif", "bad_url", "URL must be http(s)"},
      {"ftp://127.0.0.1/x.png", "bad_url", "URL must be http(s)"},
      {" http://127.0.0.1/x.png", "bad_url", "URL must be http(s)"},
      {base + "/svg", "not_an_image", "Unsupported image type: image/svg"},
      {base + "/html", "not_an_image", "Unsupported image type: text/html"},
      {untyped.base() + "/x.png", "not_an_image", "Unsupported image type: "},
      {unreadable.base() + "/x.png", "not_an_image", "Unsupported image type: "},
      {base + "/empty", "empty_body", "Fetch of " + base + "/empty returned no bytes"},
      {base + "/missing", "http_status",
       "Fetch of " + base + "/missing returned status 404 Not Found"},
      {base + "/over", "too_large", "Image at " + base + "/over exceeds the size limit"},
      {base + "/to-ftp", "http_request", "Failed to fetch " + base + "/to-ftp: …"},
      {closed, "http_request", "Failed to fetch " + closed + ": …"},
      {"http://", "http_request", "Failed to fetch http://: …"},
      {rogue.base() + "/img", "http_request", "Failed to fetch " + rogue.base() + "/img: …"},
      {base + "/slow", "http_request", "Failed to fetch " + base + "/slow: …", "", "", 700ms},
      {base + "/stall", "http_body", "Failed to read body of " + base + "/stall: …", "", "", 700ms},
  };
  for (const auto& c : cases) {
    auto got = img::image_download_to_pool(c.url, c.timeout);
    if (c.code.empty()) {
      ASSERT_TRUE(got.ok()) << c.url << ": " << got.error().message;
      const std::string hash = hash_of(c.content);
      EXPECT_EQ(got.value().hash, hash);
      EXPECT_EQ(got.value().ext, c.ext);
      EXPECT_EQ(got.value().byte_size, c.content.size());
      // Compares inside EXPECT_TRUE so that a mismatch does not print the largest body in full.
      EXPECT_TRUE(read_file(plain(hash, c.ext)) == c.content) << c.url;
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.url;
    EXPECT_EQ(got.error().code, c.code) << c.url << ": " << got.error().message;
    // The ellipsis takes several bytes in UTF-8, so its length is measured through a string
    // instead of being counted as one character.
    if (c.message.ends_with("…")) {
      const std::string prefix = c.message.substr(0, c.message.size() - std::string("…").size());
      EXPECT_EQ(got.error().message.rfind(prefix, 0), 0u) << got.error().message;
      EXPECT_GT(got.error().message.size(), prefix.size()) << "the fault is described";
    } else {
      EXPECT_EQ(got.error().message, c.message) << c.url;
    }
  }

  // The failures stored nothing: the pool holds the five successes' images only.
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(ws / "images"))
    files += e.is_regular_file();
  EXPECT_EQ(files, 4u) << "png body is stored once for /a.gif and /moved";

  // The same image again is answered without writing; the command answers the record.
  const auto path = plain(hash_of("png body"), "png");
  // The image is already in the pool. An unchanged inode after the second download shows that the
  // stored file was not replaced.
  const ino_t before = inode_of(path);
  auto again = fx.call("image_download_to_pool", {{"url", base + "/a.gif"}});
  ASSERT_TRUE(again.ok()) << again.error().dump();
  EXPECT_EQ(again.value().dump(),
            Json({{"hash", hash_of("png body")}, {"ext", "png"}, {"byteSize", 8}}).dump());
  EXPECT_EQ(inode_of(path), before);

  // Without a workspace the fetch still runs first, then fails on the workspace.
  set_workspace(std::nullopt);
  EXPECT_EQ(img::image_download_to_pool(base + "/a.gif").error().code, "no_active_data_source");
  // The unsupported type is reported although there is no workspace either, so the response is
  // judged before the folder is looked up.
  EXPECT_EQ(img::image_download_to_pool(base + "/html").error().code, "not_an_image");
}

// --- Moving the workspace ------------------------------------------------------------------------

TEST_F(Images, AMovedWorkspaceKeepsEveryImageReadable) {
  write_file(ws / "quenlow.db", "the database");
  const std::string cover = "\x89PNG a memo's cover";
  // The blank after \xD8 ends the escape; an "a" directly behind it would be read as another hex
  // digit.
  const std::string hidden = "\xFF\xD8 a hidden memo's picture";
  const std::string cover_hash = put(cover, "png");
  const std::string hidden_hash = put(hidden, "jpg");
  // Leaves one image in each pool, the cover plain and the other sealed alone, so the move is
  // checked for both folders.
  new_vault();
  ASSERT_TRUE(img::image_encrypt_to_vault(hidden_hash, "jpg").ok());
  ASSERT_TRUE(img::image_delete_plain(hidden_hash, "jpg").ok());
  vault::vault_lock();

  TempDir moved;
  auto out = workspace::move_workspace(ws.str(), moved.str());
  ASSERT_TRUE(out.ok()) << out.error();
  // The image functions find their folder through the config, so this change is what points the
  // reads below at the new place.
  ASSERT_EQ(workspace::read_config().active_path, moved.str());
  EXPECT_FALSE(fs::exists(ws / "images"));
  EXPECT_FALSE(fs::exists(ws / "vault"));

  auto read_cover = img::image_read(cover_hash, "png");
  ASSERT_TRUE(read_cover.ok()) << read_cover.error().message;
  EXPECT_EQ(text_of(read_cover.value()), cover);
  // The vault is opened with the material from before the move: the envelope is tied to its key
  // and not to the folder it lies in.
  unlock();
  auto read_hidden = img::image_read(hidden_hash, "jpg");
  ASSERT_TRUE(read_hidden.ok()) << read_hidden.error().message;
  EXPECT_EQ(text_of(read_hidden.value()), hidden);
  auto listed = img::image_list_files();
  ASSERT_TRUE(listed.ok());
  // One entry in each pool shows that nothing was lost, duplicated or unsealed on the way.
  EXPECT_EQ(listed.value().plain.size(), 1u);
  EXPECT_EQ(listed.value().vault, std::vector<std::string>{hidden_hash});
}
