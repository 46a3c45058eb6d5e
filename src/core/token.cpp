/*
 * Draws random bytes from OpenSSL, writes them as hex and compares secrets. random_hex relies on
 * fill_random's exception, so no text is built from an unfilled buffer.
 */
#include "core/token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace quenlow::token {

void fill_random(std::span<unsigned char> out) {
  // RAND_bytes takes its length as an int, so a larger size fails here before the cast could
  // change it.
  if (out.size() > static_cast<std::size_t>(INT_MAX) ||
      (!out.empty() && RAND_bytes(out.data(), static_cast<int>(out.size())) != 1))
    throw std::runtime_error("the secure random generator failed");
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  fill_random(raw);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0f]);
  }
  OPENSSL_cleanse(raw.data(), raw.size());
  return out;
}

bool same_secret(std::string_view a, std::string_view b) {
  return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quenlow::token
