#pragma once
// Signatures of update artifacts in the minisign format: Ed25519 over the file itself ("Ed")
// or over its BLAKE2b-512 hash ("ED"), plus the global signature that binds the trusted
// comment to the file's signature. Both key and signature arrive as the Base64 of their whole
// files (the lines with the comments included).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quenlow::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Parses the Base64 of a public-key file; the error says what is wrong with it.
Result<PublicKey, std::string> parse_public_key(std::string_view base64_of_file);

// Checks `signature_base64_of_file` (the Base64 of a signature file) for `content` with `key`.
// Any fault (malformed text, another key's id, a wrong signature, an altered trusted
// comment) is an error; success is the only way through.
Status<std::string> verify_signature(const PublicKey& key,
                                     std::string_view signature_base64_of_file,
                                     std::string_view content);

}  // namespace quenlow::update
