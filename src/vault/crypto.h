#pragma once
// The vault's primitives: key holders that wipe themselves, secure random bytes, strict
// Base64, AES-256-GCM with an explicit nonce and Argon2id. Nothing here knows about the key
// slot or the stored material; vault.h builds those on top.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quenlow::vault {

// Overwrites memory in a way the optimiser may not drop.
void wipe(void* data, std::size_t size);
void wipe(std::string& s);

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// A 32-byte AES-256 key (KEK or MEK), wiped when it goes away.
class Key {
 public:
  Key() { bytes_.fill(0); }
  explicit Key(std::span<const std::uint8_t, kKeySize> bytes);
  Key(const Key& other) : bytes_(other.bytes_) {}
  Key& operator=(const Key& other) {
    bytes_ = other.bytes_;
    return *this;
  }
  ~Key() { wipe(bytes_.data(), bytes_.size()); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::span<const std::uint8_t, kKeySize> bytes() const { return bytes_; }
  bool operator==(const Key& other) const;

 private:
  std::array<std::uint8_t, kKeySize> bytes_;
};

// Bytes that may be secret (opened plaintexts, an unwrapped key), wiped when they go away.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size, 0) {}
  SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes other) noexcept {
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  ~SecretBytes() { wipe(bytes_.data(), bytes_.size()); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // Shrinks without reallocating, so no unwiped copy is left behind.
  void resize_down(std::size_t size) {
    if (size < bytes_.size()) {
      wipe(bytes_.data() + size, bytes_.size() - size);
      bytes_.resize(size);
    }
  }
  std::span<const std::uint8_t> span() const { return bytes_; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

namespace crypto {

// Bytes from the system's secure random source; false when it fails.
bool random_bytes(std::span<std::uint8_t> out);

// Standard alphabet; `padded` chooses "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes, bool padded = true);
// Padded standard Base64, canonical only: no white space, exact padding, zero trailing bits.
// Answers the decoder's description of the fault on failure.
Result<std::vector<std::uint8_t>, std::string> base64_decode_strict(std::string_view text);

// AES-256-GCM. Seal writes ciphertext ‖ tag into `out` (plaintext size + 16 bytes) and answers
// the cipher library's description of a failure; open takes ciphertext ‖ tag, writes the
// plaintext into `out` (sealed size − 16 bytes) and answers false (with `out` wiped) when
// authentication fails. Writing into the caller's buffer spares large payloads a copy.
Status<std::string> aes256gcm_seal_into(const Key& key,
                                        std::span<const std::uint8_t, kNonceSize> nonce,
                                        std::span<const std::uint8_t> plaintext,
                                        std::span<const std::uint8_t> ad,
                                        std::span<std::uint8_t> out);
bool aes256gcm_open_into(const Key& key, std::span<const std::uint8_t, kNonceSize> nonce,
                         std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> ad,
                         std::span<std::uint8_t> out);
// The same into fresh buffers.
Result<std::vector<std::uint8_t>, std::string> aes256gcm_seal(
    const Key& key, std::span<const std::uint8_t, kNonceSize> nonce,
    std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> ad);
std::optional<SecretBytes> aes256gcm_open(const Key& key,
                                          std::span<const std::uint8_t, kNonceSize> nonce,
                                          std::span<const std::uint8_t> sealed,
                                          std::span<const std::uint8_t> ad);

// Argon2id version 0x13 into `out`, with optional secret key and associated data (RFC 9106
// §3.1). Answers Argon2's own description of a failure.
struct Argon2Inputs {
  std::span<const std::uint8_t> password;
  std::span<const std::uint8_t> salt;
  std::span<const std::uint8_t> secret;
  std::span<const std::uint8_t> ad;
  std::uint32_t m_cost_kib = 0;
  std::uint32_t t_cost = 0;
  std::uint32_t p_cost = 0;
};
Status<std::string> argon2id(const Argon2Inputs& in, std::span<std::uint8_t> out);

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace crypto
}  // namespace quenlow::vault
