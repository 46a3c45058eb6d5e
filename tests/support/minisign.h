/*
 * Produces public keys and signature files for tests that check minisign signatures. A Signer
 * holds one Ed25519 key pair and an eight-byte key id, and public_key() and sign() both embed that
 * id so that a verifier can pair a signature with its key. Both return Base64 of the whole text,
 * whose binary lines are already Base64 themselves.
 */
#pragma once
// Keys and signatures in the minisign format, made here with libsodium.
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace quenlow::test {

inline std::string b64(std::string_view bytes) {
  // The length macro counts the terminating null: 3 bytes encode to 4 characters, so the buffer is
  // 5 long and the resize below trims it to 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string id;

  Signer() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
    id.resize(8);
    randombytes_buf(id.data(), 8);
  }
  // The same key on every run (the fuzz target's and its seeds').
  explicit Signer(const std::array<unsigned char, crypto_sign_SEEDBYTES>& seed) {
    if (sodium_init() < 0) std::abort();
    crypto_sign_seed_keypair(pk, sk, seed.data());
    // The id comes from the first eight seed bytes, so it repeats from run to run together with
    // the key.
    id.assign(reinterpret_cast<const char*>(seed.data()), 8);
  }
  std::string public_key() const {
    std::string raw = "Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return b64("untrusted comment: minisign public key\n" + b64(raw) + "\n");
  }
  // The Base64 of a signature file for `content`; `prehash` signs its BLAKE2b-512 hash.
  std::string sign(std::string_view content, bool prehash = true,
                   std::string comment = "timestamp:1 file:quenlow",
                   std::string signed_comment = "") const {
    std::string message(content);
    if (prehash) {
      unsigned char hash[crypto_generichash_BYTES_MAX];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(content.data()),
                         content.size(), nullptr, 0);
      message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), sk);
    std::string sig_text(reinterpret_cast<const char*>(sig), sizeof sig);
    if (signed_comment.empty()) signed_comment = comment;
    // The second signature covers the first one's 64 bytes plus the comment, binding the two
    // together. A `signed_comment` that differs from `comment` gives a file whose printed comment
    // fails this check.
    std::string global_message = sig_text + signed_comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr,
                         reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk);
    // The tag "ED" marks a prehashed message and "Ed" one signed directly. The decoded signature
    // line is 2 + 8 + 64 = 74 bytes.
    return b64("untrusted comment: signature from minisign secret key\n" +
               b64(std::string(prehash ? "ED" : "Ed") + id + sig_text) +
               "\ntrusted comment: " + comment + "\n" +
               b64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n");
  }
};

}  // namespace quenlow::test
