/*
 * Takes a vault from a password to a usable key and back to storable material. Unlocking parses
 * the KDF parameters, checks the salt, derives the KEK, opens the wrapped MEK with it and puts the
 * MEK in a mutex-guarded slot. Encrypt and decrypt work on a copy of that key and answer
 * vault_locked when the slot is empty, so init, unlock or change_password has to succeed first.
 * Errors travel upwards as VaultError values through TRY, and the slot is filled only after every
 * step that can fail, so a failed operation leaves the earlier key in place. The command handlers
 * keep no state of their own and only translate arguments and results.
 */
#include "vault/vault.h"

#include <limits>
#include <mutex>
#include <optional>

#include "core/args.h"
#include "core/json_input.h"
#include "core/text.h"

namespace quenlow::vault {

namespace {

VaultError error(std::string code, std::string message) {
  return VaultError{std::move(code), std::move(message)};
}

// GCM reports one and the same failure for a wrong key, altered bytes or different associated
// data, so both messages have to name more than one possible cause.
const char* const kWrongPassword = "Wrong password or corrupted envelope";
const char* const kWrongKey = "Wrong key or corrupted envelope";

// --- Text helpers -----------------------------------------------------------------------------

// Where a text stops being UTF-8, in the standard library wording of the fault.
std::optional<std::string> utf8_fault(std::string_view s) {
  auto fault = text::utf8_fault(s);
  if (!fault) return std::nullopt;
  // A length of 0 marks a sequence cut off by the end of the text; any other length marks bytes
  // that can't be UTF-8 where they stand.
  if (fault->length == 0)
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault->index);
  return "invalid utf-8 sequence from index " + std::to_string(fault->index);
}

// --- KdfParams reader -------------------------------------------------------------------------

// Reads the four fields of a KdfParams object straight off the parser, so that a key given
// twice is seen (a parsed document would silently keep one of them).
class KdfParamsReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Holds the first fault met. `out` may be only partly filled while this is set, so
  // read_kdf_params checks it before handing `out` on.
  std::optional<std::string> fault;
  KdfParams out;

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool v) override { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
  bool string(string_t& v) override { return scalar(Json(v)); }
  bool binary(binary_t&) override { return fail("unexpected binary value"); }

  bool start_object(std::size_t) override { return open("map"); }
  bool start_array(std::size_t) override { return open("sequence"); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool end_object() override {
    // Closing a nested object only steps back out. The check for missing fields belongs to the
    // outermost object, where the depth falls from 1 to 0.
    if (--depth_ > 0) return true;
    // The order must match the numbers index_of gives, since seen_[k] is reported under names[k].
    static const char* const names[] = {"algorithm", "m_cost_kib", "t_cost", "p_cost"};
    for (int k = 0; k < 4; ++k)
      if (!seen_[k]) return fail(std::string("missing field `") + names[k] + "`");
    return true;
  }
  bool key(string_t& k) override {
    // Keys inside nested values don't count: in {"x":{"t_cost":9},"t_cost":3} the inner t_cost is
    // passed over and the result is 3.
    if (depth_ != 1) return true;
    field_ = index_of(k);
    if (field_ >= 0) {
      // The key is marked when it is read, before its value, so {"t_cost":3,"t_cost":4} stops at
      // the second key. Unknown keys have index -1 and may repeat.
      if (seen_[field_]) return fail("duplicate field `" + k + "`");
      seen_[field_] = true;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Also reached for text after the closing brace, because sax_parse by default expects the
    // input to end there.
    return fail(json_input::without_tag(ex.what()));
  }

 private:
  // Number of containers currently open: 0 before the outer object, 1 among its own keys, more
  // inside the value of an unknown key.
  int depth_ = 0;
  // Index of the known key whose value comes next, or -1 when the coming value is to be ignored.
  int field_ = -1;
  bool seen_[4] = {false, false, false, false};

  static int index_of(const std::string& k) {
    if (k == "algorithm") return 0;
    if (k == "m_cost_kib") return 1;
    if (k == "t_cost") return 2;
    if (k == "p_cost") return 3;
    return -1;
  }

  bool fail(std::string why) {
    // Keeps the earliest fault. Returning false makes the parser stop, so handlers can end with
    // `return fail(...)`.
    if (!fault) fault = std::move(why);
    return false;
  }

  bool open(const char* kind) {
    if (depth_ == 0 && std::string_view(kind) == "sequence")
      return fail("invalid type: sequence, expected struct KdfParams");
    // A known field takes a plain value, so an object or array in its place is refused here. Under
    // an unknown key it is entered and skipped by depth.
    if (depth_ == 1 && field_ >= 0)
      return fail(std::string("invalid type: ") + kind + ", expected " + expected(field_));
    ++depth_;
    if (depth_ > 1) field_ = -1;
    return true;
  }

  static const char* expected(int field) { return field == 0 ? "a string" : "u32"; }

  bool scalar(const Json& v) {
    if (depth_ == 0) return fail(invalid_type(v, "struct KdfParams"));
    // Values of unknown keys, and whatever lies inside them, are dropped without a type check.
    if (depth_ > 1 || field_ < 0) return true;
    const int f = field_;
    field_ = -1;
    if (f == 0) {
      // Only the type is checked here; whether the algorithm is supported is decided in
      // derive_kek, as are the limits on the three numbers.
      if (!v.is_string()) return fail(invalid_type(v, "a string"));
      out.algorithm = v.get<std::string>();
      return true;
    }
    std::uint32_t n = 0;
    if (v.is_number_unsigned()) {
      // Compared at 64 bits before narrowing: 4294967296 would otherwise become 0 in the cast.
      if (v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return fail(invalid_value(v, "u32"));
      n = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      if (i < 0 || i > std::numeric_limits<std::uint32_t>::max())
        return fail(invalid_value(v, "u32"));
      n = static_cast<std::uint32_t>(i);
    } else {
      return fail(invalid_type(v, "u32"));
    }
    (f == 1 ? out.m_cost_kib : f == 2 ? out.t_cost : out.p_cost) = n;
    return true;
  }
};

// --- The key slot -----------------------------------------------------------------------------

struct KeySlot {
  // Guards `key`; each function that touches the key holds it for the whole access.
  std::mutex m;
  std::optional<Key> key;
};

KeySlot& slot() {
  // Built on first use, which C++ makes thread-safe, so no start-up order matters.
  static KeySlot s;
  return s;
}

// Filling replaces any key already in the slot, in place.
void fill_slot(const Key& key) {
  std::lock_guard lock(slot().m);
  slot().key = key;
}

// The MEK out of stored material: the steps and errors shared by unlock and change of password.
VaultResult<Key> unwrap_mek(std::string_view password, std::string_view kdf_salt,
                            std::string_view kdf_params, std::string_view wrapped_mek) {
  // The cheap checks on parameters and salt come first, so malformed material is refused before
  // the costly Argon2 run.
  const KdfParams params = TRY(read_kdf_params(kdf_params));
  TRY(check_salt(kdf_salt));
  const Key kek = TRY(derive_kek(password, kdf_salt, params));
  const SecretBytes opened = TRY(open_text(kek, wrapped_mek));
  // The fixed-size span below requires exactly 32 bytes, and authentication proves nothing about
  // length. A wrapped MEK is 12 + 32 + 16 = 60 bytes, or 80 Base64 characters.
  if (opened.size() != kKeySize)
    return Err(error("vault_mek_size", "Unwrapped MEK has unexpected length"));
  return Key(std::span<const std::uint8_t, kKeySize>(opened.data(), kKeySize));
}

// New material around `mek` under a new salt and the given parameters.
VaultResult<VaultMaterial> wrap_mek(const Key& mek, std::string_view password,
                                    const KdfParams& params) {
  std::string params_json = TRY(write_kdf_params(params));
  // Each wrapping gets its own salt, so the same password leads to a different KEK every time
  // material is made.
  std::string salt = TRY(new_salt());
  const Key kek = TRY(derive_kek(password, salt, params));
  std::string wrapped = TRY(seal_text(kek, mek.bytes()));
  return VaultMaterial{std::move(salt), std::move(params_json), std::move(wrapped)};
}

}  // namespace

// --- Records ----------------------------------------------------------------------------------

std::string to_json_text(const VaultError& e) { return to_json(e).dump(); }

Outcome fail(const VaultError& e) { return fail_record(e.code, e.message); }

Json to_json(const VaultMaterial& m) {
  Json r = Json::object();
  r["kdf_salt"] = m.kdf_salt;
  r["kdf_params"] = m.kdf_params;
  r["wrapped_mek"] = m.wrapped_mek;
  return r;
}

KdfParams KdfParams::current() { return KdfParams{"argon2id", 65536, 3, 1}; }

VaultResult<std::string> write_kdf_params(const KdfParams& p) {
  Json j = Json::object();
  j["algorithm"] = p.algorithm;
  j["m_cost_kib"] = p.m_cost_kib;
  j["t_cost"] = p.t_cost;
  j["p_cost"] = p.p_cost;
  // dump() throws when a string isn't valid UTF-8. The exception is turned into a VaultError here,
  // as callers expect results rather than throws.
  try {
    return j.dump();
  } catch (const nlohmann::json::exception&) {
    return Err(error("vault_kdf_params_json",
                     "Failed to serialize KDF params: the algorithm name is not valid UTF-8"));
  }
}

VaultResult<KdfParams> read_kdf_params(std::string_view json) {
  KdfParamsReader reader;
  // The reader's handlers do the checking during the parse, and a false answer from any of them
  // ends it.
  const bool ok = nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
  if (!ok || reader.fault)
    return Err(error("vault_kdf_params_json",
                     "Bad KDF params JSON: " + reader.fault.value_or("unreadable JSON")));
  return reader.out;
}

Status<VaultError> check_salt(std::string_view salt) {
  // The length is that of the text, not of decoded bytes; the salt is never decoded, since
  // derive_kek feeds its characters to Argon2 as they are.
  if (salt.size() < 4 || salt.size() > 64)
    return Err(error("vault_salt", "Bad salt format: length " + std::to_string(salt.size()) +
                                       " is outside 4 to 64 characters"));
  for (std::size_t i = 0; i < salt.size(); ++i) {
    const char c = salt[i];
    // "=" is not accepted, so "ab=c" fails at offset 2.
    const bool good = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/' || c == '.' || c == '-';
    if (!good)
      return Err(
          error("vault_salt", "Bad salt format: invalid character at offset " + std::to_string(i)));
  }
  return ok();
}

VaultResult<std::string> new_salt() {
  std::array<std::uint8_t, 16> raw{};
  if (!crypto::random_bytes(raw))
    return Err(error("vault_kdf_derive", "Failed to derive KEK: the secure random source failed"));
  // Padding must stay off: with it, 16 bytes would end in "==" and check_salt would refuse the
  // salt at the next unlock.
  return crypto::base64_encode(raw, /*padded=*/false);
}

VaultResult<Key> derive_kek(std::string_view password, std::string_view salt, const KdfParams& p) {
  if (p.algorithm != "argon2id")
    return Err(error("vault_kdf_algorithm", "Unsupported KDF algorithm: " + p.algorithm));
  const auto bad = [](const std::string& why) {
    return Err(error("vault_kdf_params", "Invalid KDF params: " + why));
  };
  // The product is taken at 64 bits because p_cost hasn't been bounded yet: 8 × 536870912 is 2^32,
  // which would wrap to 0 in 32 bits and pass. A p_cost of 0 gets through here and is caught
  // below.
  if (p.m_cost_kib < 8 || static_cast<std::uint64_t>(p.m_cost_kib) < 8ull * p.p_cost)
    return bad("m_cost_kib " + std::to_string(p.m_cost_kib) + " is below 8 and 8 × p_cost KiB");
  if (p.t_cost < 1) return bad("t_cost must be at least 1");
  if (p.p_cost < 1 || p.p_cost > 0xFFFFFF)
    return bad("p_cost " + std::to_string(p.p_cost) + " is outside 1 to 16777215");
  if (p.m_cost_kib > kMaxMemoryKib)
    return bad("m_cost_kib " + std::to_string(p.m_cost_kib) + " is above the limit of " +
               std::to_string(kMaxMemoryKib));
  if (p.t_cost > kMaxPasses)
    return bad("t_cost " + std::to_string(p.t_cost) + " is above the limit of " +
               std::to_string(kMaxPasses));
  // Limits the combination, as each value alone may be within its ceiling. The limit is 3145728:
  // 1048576 KiB with 3 passes just reaches it, 4 passes exceed it, and 64 passes leave room for at
  // most 49152 KiB.
  if (static_cast<std::uint64_t>(p.m_cost_kib) * p.t_cost > kMaxWork)
    return bad("m_cost_kib × t_cost is above the limit of " + std::to_string(kMaxWork));

  Key kek;
  // The spans borrow the caller's password and salt, which must outlive the call. Secret and
  // associated data stay empty; setting either would change every derived KEK and make existing
  // material unreadable.
  crypto::Argon2Inputs in;
  in.password = crypto::as_bytes(password);
  in.salt = crypto::as_bytes(salt);
  in.m_cost_kib = p.m_cost_kib;
  in.t_cost = p.t_cost;
  in.p_cost = p.p_cost;
  if (auto r = crypto::argon2id(in, std::span<std::uint8_t>(kek.data(), kKeySize)); !r)
    return Err(error("vault_kdf_derive", "Failed to derive KEK: " + r.error()));
  return kek;
}

VaultResult<std::vector<std::uint8_t>> encrypt_bytes_with(const Key& key,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::string_view ad) {
  // One allocation holds nonce, ciphertext and tag, so sealing writes straight into its final
  // place. An empty input still gives 12 + 0 + 16 = 28 bytes.
  std::vector<std::uint8_t> out(kNonceSize + bytes.size() + kTagSize);
  const std::span<std::uint8_t> all(out);
  // The nonce must be fresh for each envelope: repeating one under the same key breaks GCM's
  // secrecy and its authentication. It travels in front, unencrypted, for open_envelope to read.
  if (!crypto::random_bytes(all.first(kNonceSize)))
    return Err(error("vault_encrypt", "AES-GCM encrypt failed: the secure random source failed"));
  if (auto r = crypto::aes256gcm_seal_into(key, all.first<kNonceSize>(), bytes,
                                           crypto::as_bytes(ad), all.subspan(kNonceSize));
      !r)
    return Err(error("vault_encrypt", "AES-GCM encrypt failed: " + r.error()));
  return out;
}

namespace {
// Checks the length, then opens into a fresh buffer of the plaintext's size.
template <class Buffer>
VaultResult<Buffer> open_envelope(const Key& key, std::span<const std::uint8_t> envelope,
                                  std::string_view ad, const char* wrong) {
  if (envelope.size() <= kNonceSize)
    return Err(error("vault_envelope_short", "Envelope too short to contain a nonce + ciphertext"));
  const auto sealed = envelope.subspan(kNonceSize);
  // This check keeps the subtraction below from wrapping around. Envelopes of 13 to 27 bytes end
  // here, while 28 bytes is the shortest that can open, to an empty plaintext.
  if (sealed.size() < kTagSize) return Err(error("vault_decrypt", wrong));
  Buffer out(sealed.size() - kTagSize);
  if (!crypto::aes256gcm_open_into(key, envelope.first<kNonceSize>(), sealed, crypto::as_bytes(ad),
                                   std::span<std::uint8_t>(out.data(), out.size())))
    return Err(error("vault_decrypt", wrong));
  return out;
}
}  // namespace

VaultResult<std::vector<std::uint8_t>> decrypt_bytes_with(const Key& key,
                                                          std::span<const std::uint8_t> envelope,
                                                          std::string_view ad) {
  return open_envelope<std::vector<std::uint8_t>>(key, envelope, ad, kWrongKey);
}

VaultResult<std::string> seal_text(const Key& key, std::span<const std::uint8_t> plaintext) {
  const std::vector<std::uint8_t> env = TRY(encrypt_bytes_with(key, plaintext, kTextLabel));
  return crypto::base64_encode(env);
}

VaultResult<SecretBytes> open_text(const Key& key, std::string_view envelope) {
  auto raw = crypto::base64_decode_strict(envelope);
  if (!raw) return Err(error("vault_envelope_base64", "Bad base64 envelope: " + raw.error()));
  // The text label is authenticated with the data, so an envelope sealed under another label fails
  // like a wrong key. The SecretBytes buffer wipes the plaintext when the caller drops it.
  return open_envelope<SecretBytes>(key, raw.value(), kTextLabel, kWrongPassword);
}

// --- The slot and the operations --------------------------------------------------------------

VaultResult<Key> require_unlocked() {
  std::lock_guard lock(slot().m);
  if (!slot().key) return Err(error("vault_locked", "Vault is locked"));
  // The copy is made while the lock is still held. Callers then work without the lock, so a
  // vault_lock in the meantime doesn't disturb an operation already under way.
  return *slot().key;
}

bool is_unlocked() {
  std::lock_guard lock(slot().m);
  // Only a snapshot: the slot may change once the lock is released, so code that needs the key
  // should call require_unlocked and handle its error.
  return slot().key.has_value();
}

void vault_lock() {
  std::lock_guard lock(slot().m);
  slot().key.reset();  // Key wipes itself
}

VaultResult<VaultMaterial> init(std::string_view password, const KdfParams& params) {
  if (text::is_blank(password))
    return Err(
        error("vault_password_empty", "Refusing to initialise the vault with an empty password"));
  std::array<std::uint8_t, kKeySize> raw{};
  if (!crypto::random_bytes(raw))
    return Err(error("vault_encrypt", "AES-GCM encrypt failed: the secure random source failed"));
  const Key mek(raw);
  // The Key has its own copy by now and wipes itself; a plain array does not, so it is cleared by
  // hand.
  wipe(raw.data(), raw.size());
  VaultMaterial material = TRY(wrap_mek(mek, password, params));
  // Filled only once the material exists, so no key is in use that couldn't be unlocked again. A
  // key already in the slot is replaced, and the caller must keep the returned material to reach
  // this MEK later.
  fill_slot(mek);
  return material;
}

Status<VaultError> unlock(std::string_view password, std::string_view kdf_salt,
                          std::string_view kdf_params, std::string_view wrapped_mek) {
  const Key mek = TRY(unwrap_mek(password, kdf_salt, kdf_params, wrapped_mek));
  // Reached only when the password opened the wrapped MEK; a failed attempt neither fills nor
  // empties the slot.
  fill_slot(mek);
  return ok();
}

VaultResult<VaultMaterial> change_password(std::string_view old_password,
                                           std::string_view new_password, std::string_view kdf_salt,
                                           std::string_view kdf_params,
                                           std::string_view wrapped_mek) {
  // Checked before the old password is tried, which spares an Argon2 run. A successful change
  // takes two: one to unwrap and one to wrap again.
  if (text::is_blank(new_password))
    return Err(error("vault_password_empty", "Refusing to set an empty new password"));
  const Key mek = TRY(unwrap_mek(old_password, kdf_salt, kdf_params, wrapped_mek));
  // The same MEK under the current parameters: nothing sealed so far needs rewriting.
  VaultMaterial material = TRY(wrap_mek(mek, new_password, KdfParams::current()));
  // The vault need not be unlocked beforehand, since the MEK comes from the material, but it is
  // unlocked afterwards.
  fill_slot(mek);
  return material;
}

VaultResult<std::string> encrypt(std::string_view plaintext) {
  const Key key = TRY(require_unlocked());
  return seal_text(key, crypto::as_bytes(plaintext));
}

VaultResult<std::string> decrypt(std::string_view envelope) {
  const Key key = TRY(require_unlocked());
  const SecretBytes opened = TRY(open_text(key, envelope));
  // The text goes into a JSON answer, and JSON strings must be UTF-8, so other bytes are reported
  // as an error here.
  if (auto fault = utf8_fault(opened.view()))
    return Err(error("vault_decrypt_utf8", "Decrypted blob is not UTF-8: " + *fault));
  // `opened` is wiped on return, but this string is an ordinary copy that the caller has to clear,
  // as the vault_decrypt command does.
  return std::string(opened.view());
}

// --- Commands ---------------------------------------------------------------------------------

namespace {

// A password argument, wiped when the command is done with it.
struct PasswordArg {
  std::string text;
  PasswordArg(const Args& a, const char* key) : text(a.text(key)) {}
  ~PasswordArg() { wipe(text); }
  // Copying is ruled out so that no second holder of the password comes about.
  PasswordArg(const PasswordArg&) = delete;
  PasswordArg& operator=(const PasswordArg&) = delete;
};

Outcome answer(const VaultResult<VaultMaterial>& r) {
  return r ? done(to_json(r.value())) : fail(r.error());
}

}  // namespace

void register_commands(Host& host) {
  auto& c = host.commands();
  c.add("vault_init", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    PasswordArg password(a, "password");
    // No parameters are passed, so new vaults get KdfParams::current(). The password is wiped
    // after the answer has been built, on success and failure alike.
    return answer(init(password.text));
  });
  c.add("vault_unlock", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    PasswordArg password(a, "password");
    const std::string salt = a.text("kdfSalt");
    const std::string params = a.text("kdfParams");
    const std::string wrapped = a.text("wrappedMek");
    auto r = unlock(password.text, salt, params, wrapped);
    return r ? done() : fail(r.error());
  });
  c.add("vault_lock", Runs::Main, [](const Args&, CallContext&) -> Outcome {
    vault_lock();
    return done();
  });
  c.add("vault_is_unlocked", Runs::Main,
        [](const Args&, CallContext&) -> Outcome { return done(is_unlocked()); });
  c.add("vault_encrypt", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    std::string plaintext = a.text("plaintext");
    auto r = encrypt(plaintext);
    // Wiped before the result is looked at, so both outcomes are covered. The result holds the
    // envelope or an error and doesn't depend on this string.
    wipe(plaintext);
    return r ? done(std::move(r).value()) : fail(r.error());
  });
  c.add("vault_decrypt", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const std::string envelope = a.text("envelope");
    auto r = decrypt(envelope);
    if (!r) return fail(r.error());
    // The text is copied into the answer first, and then the result's own copy is wiped; the other
    // way round the answer would be built from wiped memory.
    Json out = r.value();
    wipe(r.value());
    return done(std::move(out));
  });
  c.add("vault_change_password", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    PasswordArg old_password(a, "oldPassword");
    PasswordArg new_password(a, "newPassword");
    const std::string salt = a.text("kdfSalt");
    const std::string params = a.text("kdfParams");
    const std::string wrapped = a.text("wrappedMek");
    return answer(change_password(old_password.text, new_password.text, salt, params, wrapped));
  });
}

}  // namespace quenlow::vault
