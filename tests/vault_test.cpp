/*
 * Tests the vault from its ciphers up to the commands a page calls. A password and a salt derive a
 * key (the KEK) that opens the wrapped master key (the MEK); the MEK sits in a slot outside the
 * fixture and seals the texts. Known answers pin the ciphers and the envelopes, tables of faulty
 * input pin the error records, and the command tests go through HostFixture while looking at the
 * slot directly. An envelope is a 12-byte nonce, the ciphertext and a 16-byte tag, which makes it
 * 28 bytes longer than its content.
 */
#include "vault/vault.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/testing.h"
#include "vault/crypto.h"

using namespace quenlow;
using namespace quenlow::vault;

namespace {

// Reads two digits at a time: "0aff" gives 10 and 255. A single digit left at the end is dropped,
// and std::stoi throws on a pair that does not begin with a number.
std::vector<std::uint8_t> hex(std::string_view h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string to_hex(std::span<const std::uint8_t> b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) s += {d[c >> 4], d[c & 15]};
  return s;
}

// first<kKeySize>() has the precondition that b holds at least kKeySize bytes; a shorter span is
// undefined behaviour. The callers here pass 32 bytes.
Key key_of(std::span<const std::uint8_t> b) { return Key(b.first<kKeySize>()); }

// The bytes 00, 01 and so on to 1f: the key under which the frozen envelopes below were made.
Key counting_key() {
  std::vector<std::uint8_t> b(32);
  for (int i = 0; i < 32; ++i) b[i] = static_cast<std::uint8_t>(i);
  return key_of(b);
}

// Argon2 at its smallest, so the many unlocks of a table stay fast.
const KdfParams kTiny{"argon2id", 8, 1, 1};
// The parameters of kTiny in the text form that unlocking takes.
const std::string kTinyJson = R"({"algorithm":"argon2id","m_cost_kib":8,"t_cost":1,"p_cost":1})";

// The JSON form of an error: a command's refusal and to_json of a VaultError are both compared
// with it.
Json record(const std::string& code, const std::string& message) {
  return {{"code", code}, {"message", message}};
}

// Material made from `password` under the tiny parameters; leaves the vault locked.
VaultMaterial tiny_material(const std::string& password, Key* mek = nullptr) {
  auto m = init(password, kTiny);
  EXPECT_TRUE(m.ok());
  // init leaves the vault unlocked, so the MEK has to be read before the lock below; afterwards
  // require_unlocked answers an error.
  if (mek) *mek = require_unlocked().value();
  vault_lock();
  return m.value();
}

// The command takes its arguments in camel case, while vault_init answers the same three values as
// kdf_salt, kdf_params and wrapped_mek.
Json unlock_args(const std::string& password, const VaultMaterial& m) {
  return {{"password", password},
          {"kdfSalt", m.kdf_salt},
          {"kdfParams", m.kdf_params},
          {"wrappedMek", m.wrapped_mek}};
}

// The slot is reached through free functions and outlives a fixture, so it is locked both before
// and after a test; otherwise a key left by one test would show up in the next. fx is a member and
// therefore complete when the constructor's body registers the commands on its host.
class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override { vault_lock(); }
  void TearDown() override { vault_lock(); }
  test::HostFixture fx;
  VaultTest() { register_commands(fx.host()); }
};

}  // namespace

// --- Known answers ------------------------------------------------------------------------------

TEST(VaultCrypto, Argon2idMatchesRfc9106Vector) {
  // RFC 9106 §5.3: Argon2id, version 0x13, 32 KiB, 3 passes, 4 lanes, with secret and ad.
  const std::vector<std::uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  crypto::Argon2Inputs in{password, salt, secret, ad, 32, 3, 4};
  // Argon2 hashes the wanted tag length along with its other inputs. A buffer of another size
  // would give a wholly different tag, not a longer or shorter form of this one.
  std::vector<std::uint8_t> tag(32);
  ASSERT_TRUE(crypto::argon2id(in, tag).ok());
  EXPECT_EQ(to_hex(tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(VaultCrypto, AesGcmMatchesPublishedVector) {
  // McGrew & Viega, "The Galois/Counter Mode of Operation", test case 16 (AES-256, 96-bit IV).
  const auto key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const auto iv = hex("cafebabefacedbaddecaf888");
  const auto pt =
      hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
          "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
  const auto aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  // The first two pieces are the 60 bytes of ciphertext, as long as the plaintext, and the third
  // is the 16-byte tag: sealing answers the two joined in that order.
  const std::string expected =
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
      "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
      "76fc6ece0f4e1768cddf8853bb2d551b";
  std::span<const std::uint8_t, kNonceSize> nonce(iv.data(), kNonceSize);
  auto sealed = crypto::aes256gcm_seal(key_of(key), nonce, pt, aad);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(to_hex(sealed.value()), expected);

  auto opened = crypto::aes256gcm_open(key_of(key), nonce, sealed.value(), aad);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(to_hex(opened->span()), to_hex(pt));
  auto tampered = sealed.value();
  // The last byte belongs to the tag, so the ciphertext is intact here and authentication alone
  // refuses it.
  tampered.back() ^= 1;
  EXPECT_FALSE(crypto::aes256gcm_open(key_of(key), nonce, tampered, aad).has_value());
  // The sealed bytes are right this time, but the associated data is missing, and the tag covers
  // that too.
  EXPECT_FALSE(crypto::aes256gcm_open(key_of(key), nonce, sealed.value(), {}).has_value());
}

// The two labels are part of every stored envelope: these values must never change.
TEST(VaultCrypto, AssociatedDataLabelsAreFrozen) {
  EXPECT_EQ(kTextLabel, "quenlow.vault.tx");
  EXPECT_EQ(kImageLabel, "quenlow.image.v1");
  const Key key = counting_key();
  const auto nonce_bytes = hex("a0a1a2a3a4a5a6a7a8a9aaab");
  std::span<const std::uint8_t, kNonceSize> nonce(nonce_bytes.data(), kNonceSize);

  // Envelopes computed independently of this code (key 00..1f, nonce a0..ab).
  const std::string text_env = "oKGio6SlpqeoqaqrjnEYSSClItIHCOif4SWsEoQ84SjjtL3Co51U";
  // A text envelope is Base64 and an image envelope is raw bytes, written here in hex. This one
  // has 32 bytes: 12 of nonce, 4 of content and 16 of tag.
  const std::string image_env = "a0a1a2a3a4a5a6a7a8a9aaab6f48326ae074aefc0ba216052a777f6cced9d55b";
  auto sealed = crypto::aes256gcm_seal(key, nonce, crypto::as_bytes("hidden memo"),
                                       crypto::as_bytes(kTextLabel));
  ASSERT_TRUE(sealed.ok());
  // Sealing answers ciphertext and tag without the nonce, so the nonce is put in front by hand to
  // get the stored layout: 12 + 11 + 16 = 39 bytes, or 52 Base64 characters without padding.
  std::vector<std::uint8_t> joined(nonce_bytes);
  joined.insert(joined.end(), sealed.value().begin(), sealed.value().end());
  EXPECT_EQ(crypto::base64_encode(joined), text_env);

  auto text = open_text(key, text_env);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().view(), "hidden memo");
  auto image = decrypt_bytes_with(key, hex(image_env), kImageLabel);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(to_hex(image.value()), "89504e47");

  // Neither kind opens as the other.
  auto raw_text = crypto::base64_decode_strict(text_env).value();
  // Key and nonce are the same for both envelopes, so it is the label, passed as associated data,
  // that makes these two fail. The wording differs as well: the byte functions speak of a wrong
  // key, the text functions of a wrong password.
  EXPECT_EQ(to_json(decrypt_bytes_with(key, raw_text, kImageLabel).error()),
            record("vault_decrypt", "Wrong key or corrupted envelope"));
  EXPECT_EQ(to_json(open_text(key, crypto::base64_encode(hex(image_env))).error()),
            record("vault_decrypt", "Wrong password or corrupted envelope"));
}

// --- Records and readers -----------------------------------------------------------------------

TEST(VaultRecords, KdfParamsAreWrittenExactly) {
  // Compared as text and not as parsed JSON, so the order of the keys and the absence of spaces
  // are fixed too.
  EXPECT_EQ(write_kdf_params(KdfParams::current()).value(),
            R"({"algorithm":"argon2id","m_cost_kib":65536,"t_cost":3,"p_cost":1})");
  EXPECT_EQ(to_json_text(VaultError{"vault_locked", "Vault is locked"}),
            R"({"code":"vault_locked","message":"Vault is locked"})");
}

// Reading is strict about the four known fields and lenient about the rest. A field that is
// missing, doubled or of the wrong type is named in the message, while unknown keys are passed
// over whatever they hold.
TEST(VaultRecords, KdfParamsReading) {
  struct Case {
    const char* name;
    std::string json;
    std::string fault;  // "" = accepted as kTiny
  };
  // In the second case the m_cost_kib of 9 lies inside an unknown key, and the result must still
  // be the outer 8. 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
  const std::vector<Case> cases = {
      {"exact", kTinyJson, ""},
      {"any order, unknown keys of any kind",
       R"({"p_cost":1,"note":{"a":[1,{"m_cost_kib":9}]},"t_cost":1,"x":[],"m_cost_kib":8,"algorithm":"argon2id"})",
       ""},
      {"missing key", R"({"algorithm":"argon2id","m_cost_kib":8,"p_cost":1})",
       "missing field `t_cost`"},
      {"duplicate key",
       R"({"algorithm":"argon2id","m_cost_kib":8,"t_cost":1,"p_cost":1,"t_cost":2})",
       "duplicate field `t_cost`"},
      {"negative", R"({"algorithm":"argon2id","m_cost_kib":-8,"t_cost":1,"p_cost":1})",
       "invalid value: integer `-8`, expected u32"},
      {"above 32 bits", R"({"algorithm":"argon2id","m_cost_kib":4294967296,"t_cost":1,"p_cost":1})",
       "invalid value: integer `4294967296`, expected u32"},
      {"fraction", R"({"algorithm":"argon2id","m_cost_kib":8.5,"t_cost":1,"p_cost":1})",
       "invalid type: floating point `8.5`, expected u32"},
      {"number as text", R"({"algorithm":"argon2id","m_cost_kib":"8","t_cost":1,"p_cost":1})",
       "invalid type: string \"8\", expected u32"},
      {"algorithm not text", R"({"algorithm":19,"m_cost_kib":8,"t_cost":1,"p_cost":1})",
       "invalid type: integer `19`, expected a string"},
      {"nested where a number belongs",
       R"({"algorithm":"argon2id","m_cost_kib":{},"t_cost":1,"p_cost":1})",
       "invalid type: map, expected u32"},
      {"not an object", "[1,2]", "invalid type: sequence, expected struct KdfParams"},
      {"text", R"("argon2id")", "invalid type: string \"argon2id\", expected struct KdfParams"},
  };
  for (const auto& c : cases) {
    auto r = read_kdf_params(c.json);
    if (c.fault.empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
      EXPECT_EQ(r.value().algorithm, "argon2id") << c.name;
      EXPECT_EQ(r.value().m_cost_kib, 8u) << c.name;
      EXPECT_EQ(r.value().t_cost, 1u) << c.name;
      EXPECT_EQ(r.value().p_cost, 1u) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(to_json(r.error()),
                record("vault_kdf_params_json", "Bad KDF params JSON: " + c.fault))
          << c.name;
    }
  }
  // Broken JSON and trailing text are refused with the parser's description.
  for (const char* bad : {"", "{", R"({"algorithm":"argon2id"} x)", "{'a':1}"}) {
    auto r = read_kdf_params(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().code, "vault_kdf_params_json") << bad;
    // The parser's own description follows this prefix and is not compared.
    EXPECT_EQ(r.error().message.rfind("Bad KDF params JSON: ", 0), 0u) << bad;
  }
}

// derive_kek checks the parameters itself, and its codes tell an unknown algorithm from numbers
// out of range. The name is compared exactly: "Argon2id" with a capital is refused.
TEST(VaultRecords, DerivationBoundsAndCeilings) {
  struct Case {
    KdfParams p;
    std::string code;  // "" = derives
  };
  // Memory must be at least 8 KiB for each lane: with two lanes 16 is accepted and 15 is not.
  // There are ceilings too, on memory, on passes and on the product of the two, so the highest
  // memory is refused at 4 passes.
  const std::vector<Case> cases = {
      {{"argon2id", 8, 1, 1}, ""},
      {{"argon2id", 16, 1, 2}, ""},
      {{"argon2i", 8, 1, 1}, "vault_kdf_algorithm"},
      {{"Argon2id", 8, 1, 1}, "vault_kdf_algorithm"},
      {{"argon2id", 4, 1, 1}, "vault_kdf_params"},
      {{"argon2id", 15, 1, 2}, "vault_kdf_params"},  // below 8 × p_cost
      {{"argon2id", 8, 0, 1}, "vault_kdf_params"},
      {{"argon2id", 8, 1, 0}, "vault_kdf_params"},
      {{"argon2id", 0xFFFFFFFF, 1, 0x1000000}, "vault_kdf_params"},
      // Ceilings against crafted workspace rows.
      {{"argon2id", kMaxMemoryKib + 1, 1, 1}, "vault_kdf_params"},
      {{"argon2id", 8, kMaxPasses + 1, 1}, "vault_kdf_params"},
      {{"argon2id", kMaxMemoryKib, 4, 1}, "vault_kdf_params"},  // memory × passes
  };
  for (const auto& c : cases) {
    // Eight characters are the shortest salt that derives; the unlock table below has one of seven
    // that does not.
    auto r = derive_kek("pw", "abcdefgh", c.p);
    const std::string label = c.p.algorithm + "/" + std::to_string(c.p.m_cost_kib) + "/" +
                              std::to_string(c.p.t_cost) + "/" + std::to_string(c.p.p_cost);
    if (c.code.empty()) {
      EXPECT_TRUE(r.ok()) << label << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r.ok()) << label;
      EXPECT_EQ(r.error().code, c.code) << label;
    }
  }
  EXPECT_EQ(derive_kek("pw", "abcdefgh", {"argon2i", 8, 1, 1}).error().message,
            "Unsupported KDF algorithm: argon2i");
  EXPECT_EQ(derive_kek("pw", "abcdefgh", {"argon2id", 4, 1, 1})
                .error()
                .message.rfind("Invalid KDF params: ", 0),
            0u);
}

TEST(VaultRecords, StrictBase64) {
  EXPECT_EQ(crypto::base64_decode_strict("AAE=").value(), hex("0001"));
  EXPECT_EQ(crypto::base64_decode_strict("").value().size(), 0u);
  // In order: spare bits that are not zero, padding missing, too much padding, padding in the
  // middle, a space, a line break, a symbol of the URL alphabet, and a lone symbol, whose 6 bits
  // make no byte. In "AAB=" the B ends in the bits 01, which belong to no byte; the E of "AAE="
  // ends in 00.
  for (const char* bad : {"AAB=", "AAE", "AAE==", "AA=E", "AA E=", "AAE=\n", "AAE-", "A==="}) {
    auto r = crypto::base64_decode_strict(bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
}

// --- Commands -----------------------------------------------------------------------------------

TEST_F(VaultTest, InitWithDefaultParametersAndBlanksInsideThePassword) {
  // The no-break space counts as blank along with the space and the tab. The check only refuses:
  // the blanks around " pw " below remain part of the password.
  auto blank = fx.call("vault_init", {{"password", " \t\u00a0 "}});
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), record("vault_password_empty",
                                  "Refusing to initialise the vault with an empty password"));
  EXPECT_EQ(fx.call("vault_is_unlocked").value(), false);

  auto made = fx.call("vault_init", {{"password", " pw "}});
  ASSERT_TRUE(made.ok());
  const Json& m = made.value();
  ASSERT_EQ(m.size(), 3u);
  // The answer keeps the order in which its keys were written; sorted by name, kdf_params would
  // come first.
  EXPECT_EQ(m.begin().key(), "kdf_salt");
  EXPECT_EQ(m["kdf_params"],
            R"({"algorithm":"argon2id","m_cost_kib":65536,"t_cost":3,"p_cost":1})");
  // 22 characters of Base64 without padding carry 16 bytes.
  EXPECT_TRUE(std::regex_match(m["kdf_salt"].get<std::string>(), std::regex("[A-Za-z0-9+/]{22}")));
  // The 32-byte key with its 12-byte nonce and 16-byte tag makes 60 bytes, which are 80 Base64
  // characters.
  EXPECT_EQ(m["wrapped_mek"].get<std::string>().size(), 80u);
  EXPECT_EQ(fx.call("vault_is_unlocked").value(), true);

  const VaultMaterial vm{m["kdf_salt"], m["kdf_params"], m["wrapped_mek"]};
  fx.call("vault_lock");
  EXPECT_EQ(fx.call("vault_is_unlocked").value(), false);
  // The password without its blanks must fail, which shows that vault_init derived from the text
  // as typed.
  auto trimmed = fx.call("vault_unlock", unlock_args("pw", vm));
  ASSERT_FALSE(trimmed.ok());
  EXPECT_EQ(trimmed.error(), record("vault_decrypt", "Wrong password or corrupted envelope"));
  EXPECT_EQ(fx.call("vault_is_unlocked").value(), false);
  ASSERT_TRUE(fx.call("vault_unlock", unlock_args(" pw ", vm)).ok());
  EXPECT_EQ(fx.call("vault_is_unlocked").value(), true);
}

TEST_F(VaultTest, EncryptAndDecrypt) {
  for (const char* cmd : {"vault_encrypt", "vault_decrypt"}) {
    // Both argument names are sent so that one call serves either command. "x" is no valid
    // envelope, yet the answer is vault_locked: the slot is looked at before the envelope.
    auto locked = fx.call(cmd, {{"plaintext", "x"}, {"envelope", "x"}});
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error(), record("vault_locked", "Vault is locked")) << cmd;
  }
  Key mek;
  auto material = tiny_material("pw", &mek);
  ASSERT_TRUE(fx.call("vault_unlock", unlock_args("pw", material)).ok());

  auto empty = fx.call("vault_encrypt", {{"plaintext", ""}});
  ASSERT_TRUE(empty.ok());
  // An empty text still has a nonce and a tag: 28 bytes, or 40 characters with padding.
  EXPECT_EQ(empty.value().get<std::string>().size(), 40u);
  EXPECT_EQ(fx.call("vault_decrypt", {{"envelope", empty.value()}}).value(), "");

  const std::string note = "Zürich 🗺 notes\n\"quoted\"";
  auto env = fx.call("vault_encrypt", {{"plaintext", note}});
  ASSERT_TRUE(env.ok());
  EXPECT_NE(env.value(), fx.call("vault_encrypt", {{"plaintext", note}}).value())
      << "every envelope needs a fresh nonce";
  EXPECT_EQ(fx.call("vault_decrypt", {{"envelope", env.value()}}).value(), note);

  // Faults of an envelope, each with its own record.
  auto raw = crypto::base64_decode_strict(env.value().get<std::string>()).value();
  auto flipped = raw;
  // Bytes 0 to 11 are the nonce, so byte 20 lies in the ciphertext; the tag no longer fits.
  flipped[20] ^= 0x40;
  // 20 bytes give 28 characters that end in one "=". Without it 27 remain, the length named in the
  // message below.
  std::string unpadded = crypto::base64_encode(hex("0102030405060708090a0b0c0d0e0f1011121314"));
  ASSERT_EQ(unpadded.substr(unpadded.size() - 4), "ExQ=");
  std::string nonzero_bits = unpadded;
  nonzero_bits[nonzero_bits.size() - 2] = 'R';  // 'Q' leaves the two spare bits zero, 'R' does not
  unpadded.pop_back();
  // Sealed under the real MEK, so decryption succeeds and the fault shows only when the bytes are
  // read as text: ff at index 1 cannot begin a character.
  const auto not_utf8 = seal_text(mek, hex("48ff49")).value();
  struct Case {
    std::string envelope;
    Json expected;
  };
  const std::string b64 = "Bad base64 envelope: ";
  // The order of the checks shows in the codes: Base64 first, then the length, the tag and last
  // UTF-8. 12 bytes are a bare nonce and count as too short. 13 and 27 bytes pass that check but
  // cannot hold a 16-byte tag, so they fail as a decryption. An added line break is reported at
  // the offset just past the real envelope.
  const std::vector<Case> cases = {
      {crypto::base64_encode(flipped),
       record("vault_decrypt", "Wrong password or corrupted envelope")},
      {unpadded, record("vault_envelope_base64",
                        b64 + "invalid length 27 (padded text comes in groups of 4)")},
      {nonzero_bits,
       record("vault_envelope_base64", b64 + "invalid last symbol: trailing bits are not zero")},
      {env.value().get<std::string>() + "\n",
       record("vault_envelope_base64", b64 + "invalid symbol at offset " +
                                           std::to_string(env.value().get<std::string>().size()))},
      {crypto::base64_encode(std::vector<std::uint8_t>(12, 7)),
       record("vault_envelope_short", "Envelope too short to contain a nonce + ciphertext")},
      {"", record("vault_envelope_short", "Envelope too short to contain a nonce + ciphertext")},
      {crypto::base64_encode(std::vector<std::uint8_t>(13, 7)),
       record("vault_decrypt", "Wrong password or corrupted envelope")},
      {crypto::base64_encode(std::vector<std::uint8_t>(27, 7)),
       record("vault_decrypt", "Wrong password or corrupted envelope")},
      {not_utf8, record("vault_decrypt_utf8",
                        "Decrypted blob is not UTF-8: invalid utf-8 sequence from index 1")},
      {seal_text(mek, hex("41c0af")).value(),  // overlong "/"
       record("vault_decrypt_utf8",
              "Decrypted blob is not UTF-8: invalid utf-8 sequence from index 1")},
      {seal_text(mek, hex("eda080")).value(),  // a surrogate
       record("vault_decrypt_utf8",
              "Decrypted blob is not UTF-8: invalid utf-8 sequence from index 0")},
      {seal_text(mek, hex("4141e282")).value(),  // cut short
       record("vault_decrypt_utf8",
              "Decrypted blob is not UTF-8: incomplete utf-8 byte sequence from index 2")},
  };
  for (const auto& c : cases) {
    auto out = fx.call("vault_decrypt", {{"envelope", c.envelope}});
    ASSERT_FALSE(out.ok()) << c.envelope;
    EXPECT_EQ(out.error(), c.expected) << c.envelope;
    EXPECT_EQ(require_unlocked().value(), mek) << "a failed open must leave the slot alone";
  }
}

// Runs the table against a locked vault and against one that holds another key. A failed unlock
// must neither lock nor unlock the vault nor change its key; a successful one must put in the key
// of the material.
TEST_F(VaultTest, UnlockFailuresLeaveTheSlotAsItWas) {
  Key mek;
  const VaultMaterial m = tiny_material("pw", &mek);
  // A 16-byte key sealed under the right KEK: opens, but is not an MEK.
  const Key kek = derive_kek("pw", m.kdf_salt, kTiny).value();
  const std::string short_key = seal_text(kek, std::vector<std::uint8_t>(16, 9)).value();
  // 20 bytes leave 8 after the nonce, too few for a tag; as text they are 28 characters with one
  // "=" at the end.
  const std::string padded = crypto::base64_encode(std::vector<std::uint8_t>(20, 1));

  struct Case {
    const char* name;
    std::string password, salt, params, wrapped;
    Json expected;  // null = unlocks
  };
  const std::string P = kTinyJson;
  // The cases also fix the order of the steps: parameters, salt format, derivation, envelope, key
  // size. "params read before salt" has a fault in both and reports the parameters. The salt's
  // format allows 4 to 64 characters, but the derivation needs more than 7, so lengths 4 and 7
  // fail later and with another code.
  const std::vector<Case> cases = {
      {"right password", "pw", m.kdf_salt, P, m.wrapped_mek, nullptr},
      {"extra key in params", "pw", m.kdf_salt,
       R"({"algorithm":"argon2id","m_cost_kib":8,"t_cost":1,"p_cost":1,"version":19})",
       m.wrapped_mek, nullptr},
      {"wrong password", "pW", m.kdf_salt, P, m.wrapped_mek,
       record("vault_decrypt", "Wrong password or corrupted envelope")},
      {"empty password is tried, not refused", "", m.kdf_salt, P, m.wrapped_mek,
       record("vault_decrypt", "Wrong password or corrupted envelope")},
      {"argon2i", "pw", m.kdf_salt,
       R"({"algorithm":"argon2i","m_cost_kib":8,"t_cost":1,"p_cost":1})", m.wrapped_mek,
       record("vault_kdf_algorithm", "Unsupported KDF algorithm: argon2i")},
      {"m_cost_kib 4", "pw", m.kdf_salt,
       R"({"algorithm":"argon2id","m_cost_kib":4,"t_cost":1,"p_cost":1})", m.wrapped_mek,
       record("vault_kdf_params",
              "Invalid KDF params: m_cost_kib 4 is below 8 and 8 × p_cost KiB")},
      {"duplicate key", "pw", m.kdf_salt,
       R"({"algorithm":"argon2id","algorithm":"argon2id","m_cost_kib":8,"t_cost":1,"p_cost":1})",
       m.wrapped_mek,
       record("vault_kdf_params_json", "Bad KDF params JSON: duplicate field `algorithm`")},
      {"params read before salt", "pw", "ab", "{}", m.wrapped_mek,
       record("vault_kdf_params_json", "Bad KDF params JSON: missing field `algorithm`")},
      {"salt of 3", "pw", "abc", P, m.wrapped_mek,
       record("vault_salt", "Bad salt format: length 3 is outside 4 to 64 characters")},
      {"salt of 65", "pw", std::string(65, 'a'), P, m.wrapped_mek,
       record("vault_salt", "Bad salt format: length 65 is outside 4 to 64 characters")},
      {"salt with padding", "pw", "abcdefgh==", P, m.wrapped_mek,
       record("vault_salt", "Bad salt format: invalid character at offset 8")},
      {"salt of 7 passes the format, fails the derivation", "pw", "ab.-+/7", P, m.wrapped_mek,
       record("vault_kdf_derive", "Failed to derive KEK: Salt is too short")},
      {"salt of 4", "pw", "abcd", P, m.wrapped_mek,
       record("vault_kdf_derive", "Failed to derive KEK: Salt is too short")},
      {"salt text changed", "pw", m.kdf_salt.substr(1), P, m.wrapped_mek,
       record("vault_decrypt", "Wrong password or corrupted envelope")},
      {"envelope without padding", "pw", m.kdf_salt, P, padded.substr(0, padded.size() - 1),
       record("vault_envelope_base64",
              "Bad base64 envelope: invalid length 27 (padded text comes in groups of 4)")},
      {"envelope of 12 bytes", "pw", m.kdf_salt, P, "AAAAAAAAAAAAAAAA",
       record("vault_envelope_short", "Envelope too short to contain a nonce + ciphertext")},
      {"envelope of 20 bytes", "pw", m.kdf_salt, P, padded,
       record("vault_decrypt", "Wrong password or corrupted envelope")},
      {"key of 16 bytes", "pw", m.kdf_salt, P, short_key,
       record("vault_mek_size", "Unwrapped MEK has unexpected length")},
  };
  for (bool start_unlocked : {false, true}) {
    for (const auto& c : cases) {
      vault_lock();
      if (start_unlocked) {
        // init makes a new MEK that differs from mek, so a slot changed by mistake can be told
        // from one left alone.
        ASSERT_TRUE(init("x", kTiny).ok());
      }
      // Taken after the setup and before the call; it is an error when the vault starts locked.
      const auto before = require_unlocked();
      auto out = fx.call("vault_unlock", {{"password", c.password},
                                          {"kdfSalt", c.salt},
                                          {"kdfParams", c.params},
                                          {"wrappedMek", c.wrapped}});
      if (c.expected.is_null()) {
        ASSERT_TRUE(out.ok()) << c.name << ": " << out.error().dump();
        EXPECT_EQ(out.value(), nullptr);
        // This holds for the unlocked start as well: a successful unlock replaces the key that was
        // there.
        EXPECT_EQ(require_unlocked().value(), mek) << c.name;
        continue;
      }
      ASSERT_FALSE(out.ok()) << c.name;
      EXPECT_EQ(out.error(), c.expected) << c.name;
      const auto after = require_unlocked();
      // Compares the state first, because value() may be asked for only when both are unlocked.
      ASSERT_EQ(after.ok(), before.ok()) << c.name << " changed the slot";
      if (before.ok()) {
        EXPECT_EQ(after.value(), before.value()) << c.name << " changed the key";
      }
    }
  }
}

// A missing argument is answered with a plain string and not with a code and message record, since
// it is found before the vault's own code runs.
TEST_F(VaultTest, ArgumentsAreReadInOrderBeforeAnyWork) {
  ASSERT_TRUE(init("x", kTiny).ok());
  // kdfParams is a number where text belongs, but password is read first and its absence is what
  // gets reported.
  auto out = fx.call("vault_unlock", {{"kdfParams", 1}});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), Json("invalid args `password` for command `vault_unlock`: command "
                              "vault_unlock missing required key password"));
  // The empty new password would be refused too; the missing kdfSalt comes first because the
  // arguments are read before their content is judged.
  out = fx.call("vault_change_password", {{"oldPassword", "a"}, {"newPassword", ""}});
  EXPECT_EQ(out.error(), Json("invalid args `kdfSalt` for command `vault_change_password`: command "
                              "vault_change_password missing required key kdfSalt"));
  EXPECT_TRUE(is_unlocked()) << "a refused call must not touch the slot";
}

// A change of password wraps the same MEK again under a new KEK. Texts sealed earlier therefore
// stay readable and need no new encryption, which sealed_before is here to prove.
TEST_F(VaultTest, ChangeOfPasswordKeepsTheMasterKey) {
  Key mek;
  const VaultMaterial stored = tiny_material("old", &mek);
  ASSERT_TRUE(unlock("old", stored.kdf_salt, stored.kdf_params, stored.wrapped_mek).ok());
  const std::string sealed_before = encrypt("kept").value();
  vault_lock();

  // Sends the stored material with the two passwords; the command gets it from the caller and does
  // not depend on an unlocked vault.
  auto args = [&](const std::string& old_pw, const std::string& new_pw) {
    return Json{{"oldPassword", old_pw},
                {"newPassword", new_pw},
                {"kdfSalt", stored.kdf_salt},
                {"kdfParams", stored.kdf_params},
                {"wrappedMek", stored.wrapped_mek}};
  };
  // The old password is right here, so the refusal is due to the blank new one alone.
  auto empty = fx.call("vault_change_password", args("old", " \n "));
  EXPECT_EQ(empty.error(), record("vault_password_empty", "Refusing to set an empty new password"));
  auto wrong = fx.call("vault_change_password", args("wrong", "new"));
  EXPECT_EQ(wrong.error(), record("vault_decrypt", "Wrong password or corrupted envelope"));
  // Neither refusal may unlock the vault, although the first came with the right old password.
  EXPECT_FALSE(is_unlocked());

  // Right old password while locked: succeeds and unlocks, under the current parameters.
  auto changed = fx.call("vault_change_password", args("old", " new "));
  ASSERT_TRUE(changed.ok()) << changed.error().dump();
  EXPECT_TRUE(is_unlocked());
  EXPECT_EQ(require_unlocked().value(), mek);
  const Json& m = changed.value();
  // The stored material used the tiny parameters; the new one is written with the current ones, so
  // a change of password also raises old costs.
  EXPECT_EQ(m["kdf_params"],
            R"({"algorithm":"argon2id","m_cost_kib":65536,"t_cost":3,"p_cost":1})");
  EXPECT_NE(m["kdf_salt"], stored.kdf_salt);
  EXPECT_EQ(fx.call("vault_decrypt", {{"envelope", sealed_before}}).value(), "kept");

  const VaultMaterial fresh{m["kdf_salt"], m["kdf_params"], m["wrapped_mek"]};
  vault_lock();
  // Against the new material both the old password and the new one without its blanks must fail;
  // the blanks count here as they do in vault_init.
  EXPECT_EQ(fx.call("vault_unlock", unlock_args("old", fresh)).error().at("code"), "vault_decrypt");
  EXPECT_EQ(fx.call("vault_unlock", unlock_args("new", fresh)).error().at("code"), "vault_decrypt");
  ASSERT_TRUE(fx.call("vault_unlock", unlock_args(" new ", fresh)).ok());
  EXPECT_EQ(require_unlocked().value(), mek);
  EXPECT_EQ(decrypt(sealed_before).value(), "kept");
}

// These functions take the key as an argument and leave the slot alone: the vault stays locked
// throughout, as the last line confirms.
TEST_F(VaultTest, ByteEnvelopesForTheImagePool) {
  const Key key = counting_key();
  const std::vector<std::uint8_t> image(5000, 0xAB);
  auto env = encrypt_bytes_with(key, image, kImageLabel);
  ASSERT_TRUE(env.ok());
  // 12 bytes of nonce and 16 of tag are added: 5000 becomes 5028, with no Base64 around it.
  EXPECT_EQ(env.value().size(), image.size() + 28);
  EXPECT_EQ(decrypt_bytes_with(key, env.value(), kImageLabel).value(), image);

  std::vector<std::uint8_t> other(32, 1);
  EXPECT_EQ(to_json(decrypt_bytes_with(key_of(other), env.value(), kImageLabel).error()),
            record("vault_decrypt", "Wrong key or corrupted envelope"));
  // 12 bytes are a nonce with nothing behind it, which is reported as too short and not as a wrong
  // key.
  EXPECT_EQ(to_json(decrypt_bytes_with(key, std::vector<std::uint8_t>(12), kImageLabel).error()),
            record("vault_envelope_short", "Envelope too short to contain a nonce + ciphertext"));
  EXPECT_EQ(to_json(require_unlocked().error()), record("vault_locked", "Vault is locked"));
}
