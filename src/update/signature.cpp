/*
 * Parses minisign keys and signatures and verifies content against them with libsodium. Both
 * inputs are unwrapped twice: the outer Base64 gives the text of a file, whose lines hold Base64
 * of their own. The binary records start with a two-letter algorithm and an eight-byte key id,
 * which must agree before the signature is tried. Verification then takes two steps, first the
 * content and then the trusted comment, and both must pass.
 */
#include "update/signature.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace quenlow::update {

namespace {

// Strict Base64 of one line; surrounding blanks and line ends are ignored.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
  // Room for the largest result: 56 characters give 56 / 4 * 3 + 3 = 45 bytes, of which 42 are
  // used when there is no padding.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a foreign character without failing, so the end has
  // to be compared to refuse trailing text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Drops empty lines and the "\r" of CRLF ends, so a final line break doesn't change the line
// count. The views point into the text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The name passed in opens the error message, so the reader learns which of the two inputs was
// bad.
Result<std::string, std::string> decode_file(std::string_view base64_of_file, const char* what) {
  auto bytes = decode_base64(base64_of_file);
  if (!bytes) return Err(std::string(what) + " is not Base64");
  return std::string(bytes->begin(), bytes->end());
}

// The static runs sodium_init once, even with several threads; it answers 1 when the library was
// already started, hence ">= 0".
bool init_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<PublicKey, std::string> parse_public_key(std::string_view base64_of_file) {
  if (!init_sodium()) return Err(std::string("the signature library could not start"));
  std::string file = TRY(decode_file(base64_of_file, "the update key"));
  auto lines = lines_of(file);
  if (lines.size() != 2 || lines[0].rfind("untrusted comment:", 0) != 0)
    return Err(std::string("the update key is not a public-key file"));
  auto raw = decode_base64(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which fixes the offsets 2 and 10
  // below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return Err(std::string("the update key is not an Ed25519 public key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Status<std::string> verify_signature(const PublicKey& key,
                                     std::string_view signature_base64_of_file,
                                     std::string_view content) {
  // Repeated here because a caller may build a PublicKey without parse_public_key.
  if (!init_sodium()) return Err(std::string("the signature library could not start"));
  std::string file = TRY(decode_file(signature_base64_of_file, "the signature"));
  auto lines = lines_of(file);
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  // The lines are a free comment, the signature, the trusted comment and the global signature, in
  // that order.
  if (lines.size() != 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
      lines[2].rfind(trusted_prefix, 0) != 0)
    return Err(std::string("the signature is not a signature file"));
  auto sig = decode_base64(lines[1]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
    return Err(std::string("the signature is not an Ed25519 signature"));
  // Tells a signature by another key from damaged content, which would otherwise both end as a
  // mismatch.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return Err(std::string("the signature was made with another key"));
  const std::uint8_t* signature = sig->data() + 10;

  bool prehashed = (*sig)[1] == 'D';
  int verified;
  if (prehashed) {
    // The hash must be the full 64 bytes, as that is the message the "ED" form signs.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const std::uint8_t*>(content.data()), content.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature,
                                           reinterpret_cast<const std::uint8_t*>(content.data()),
                                           content.size(), key.key.data());
  }
  if (verified != 0) return Err(std::string("the signature does not match the file"));

  // The global signature covers the file's signature and the trusted comment, so neither can
  // be swapped for another.
  auto global = decode_base64(lines[3]);
  // The length must be checked first, since the verifier reads 64 bytes whatever the buffer holds.
  if (!global || global->size() != crypto_sign_BYTES)
    return Err(std::string("the signature's trusted comment is not signed"));
  std::string_view comment = lines[2].substr(trusted_prefix.size());
  // Rebuilds the signed message: the 64 raw signature bytes and then the comment without its
  // prefix, so a 20-byte comment gives 84 bytes.
  std::vector<std::uint8_t> signed_part(signature, signature + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(),
                                  key.key.data()) != 0)
    return Err(std::string("the signature's trusted comment was altered"));
  return ok();
}

}  // namespace quenlow::update
