#pragma once
// The vault: the only place where vault keys exist. A key-encryption key (KEK) is derived from
// the user's password with Argon2id; it wraps a random master encryption key (MEK), which,
// while the vault is unlocked, sits in one process-wide key slot and seals texts (hidden memos)
// and bytes (the encrypted image pool) with AES-256-GCM. The interface keeps the stored
// material and hands it in on every unlock; nothing is kept on disk here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"
#include "vault/crypto.h"

namespace quenlow::vault {

// Associated data of the two envelope kinds, so that neither opens as the other. Frozen:
// anything sealed so far carries them, and data sealed under other values does not open.
inline constexpr std::string_view kTextLabel = "quenlow.vault.tx";   // text envelopes
inline constexpr std::string_view kImageLabel = "quenlow.image.v1";  // encrypted image files
static_assert(kTextLabel.size() == 16 && kImageLabel.size() == 16);

using VaultError = ErrorRecord;
// The same record as compact JSON text (carried inside the image pool's `vault_error`).
std::string to_json_text(const VaultError& e);
// The dispatcher's {code, message} failure.
Outcome fail(const VaultError& e);

template <class T>
using VaultResult = Result<T, VaultError>;

// Argon2id parameters as stored beside the material.
struct KdfParams {
  std::string algorithm;
  std::uint32_t m_cost_kib = 0;
  std::uint32_t t_cost = 0;
  std::uint32_t p_cost = 0;

  // The parameters for new material: argon2id, 64 MiB, 3 passes, 1 lane.
  static KdfParams current();
};

// Ceilings above Argon2's own bounds: the parameters arrive from the workspace database, and
// a crafted row must not make the main thread allocate gigabytes or spin for minutes.
inline constexpr std::uint32_t kMaxMemoryKib = 1u << 20;  // 1 GiB, 16 × the current cost
inline constexpr std::uint32_t kMaxPasses = 64;
// Memory × passes, in KiB-passes: 16 × the current parameters' work.
inline constexpr std::uint64_t kMaxWork = 16ull * 65536 * 3;

// Compact JSON, keys in declaration order: {"algorithm":"argon2id","m_cost_kib":65536,...}.
VaultResult<std::string> write_kdf_params(const KdfParams& p);
// Any key order; unknown keys ignored; each of the four keys exactly once, numbers unsigned
// 32-bit. Failure: `vault_kdf_params_json`.
VaultResult<KdfParams> read_kdf_params(std::string_view json);

// A salt text handed back by the interface: 4 to 64 of [A-Za-z0-9+/.-]. Failure: `vault_salt`.
Status<VaultError> check_salt(std::string_view salt);
// 16 fresh random bytes as unpadded standard Base64 (22 characters).
VaultResult<std::string> new_salt();

// The KEK: Argon2id over the password's bytes as given, with the salt text's bytes as salt.
VaultResult<Key> derive_kek(std::string_view password, std::string_view salt,
                            const KdfParams& params);

// Text envelopes: padded Base64 of nonce ‖ ciphertext ‖ tag, bound to kTextLabel.
VaultResult<std::string> seal_text(const Key& key, std::span<const std::uint8_t> plaintext);
VaultResult<SecretBytes> open_text(const Key& key, std::string_view envelope);

// Byte envelopes (nonce ‖ ciphertext ‖ tag as raw bytes) with the caller's associated data.
VaultResult<std::vector<std::uint8_t>> encrypt_bytes_with(const Key& key,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::string_view ad);
VaultResult<std::vector<std::uint8_t>> decrypt_bytes_with(const Key& key,
                                                          std::span<const std::uint8_t> envelope,
                                                          std::string_view ad);

struct VaultMaterial {
  std::string kdf_salt;
  std::string kdf_params;
  std::string wrapped_mek;
};
// {"kdf_salt":…,"kdf_params":…,"wrapped_mek":…}, in this order.
Json to_json(const VaultMaterial& m);

// The key slot. require_unlocked answers a copy of the MEK, or `vault_locked`.
VaultResult<Key> require_unlocked();
bool is_unlocked();
void vault_lock();
inline void lock() { vault_lock(); }

// The operations behind the commands. `params` of init exists for tests and benchmarks; the
// command always uses KdfParams::current().
VaultResult<VaultMaterial> init(std::string_view password,
                                const KdfParams& params = KdfParams::current());
Status<VaultError> unlock(std::string_view password, std::string_view kdf_salt,
                          std::string_view kdf_params, std::string_view wrapped_mek);
VaultResult<VaultMaterial> change_password(std::string_view old_password,
                                           std::string_view new_password, std::string_view kdf_salt,
                                           std::string_view kdf_params,
                                           std::string_view wrapped_mek);
VaultResult<std::string> encrypt(std::string_view plaintext);
VaultResult<std::string> decrypt(std::string_view envelope);

// vault_init, vault_unlock, vault_lock, vault_is_unlocked, vault_encrypt, vault_decrypt,
// vault_change_password (all on the main thread).
void register_commands(Host& host);

}  // namespace quenlow::vault
