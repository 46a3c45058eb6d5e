/*
 * Wraps OpenSSL, libsodium and libargon2 behind spans and result values for the vault. Sealing
 * gives the ciphertext followed by its authentication tag, and opening expects that same layout
 * with the same key, nonce and associated data. The allocating forms size a buffer and pass it to
 * the forms that write into the caller's memory. Secrets are cleared with a wipe the compiler
 * can't drop, and the failure paths of opening and key derivation clear their output too.
 */
#include "vault/crypto.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <climits>
#include <memory>

namespace quenlow::vault {

// OPENSSL_cleanse is used because a plain memset of memory that is not read again may be optimized
// away.
void wipe(void* data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}

// Clears the characters but keeps the length, so the string is then full of zero bytes.
void wipe(std::string& s) { wipe(s.data(), s.size()); }

Key::Key(std::span<const std::uint8_t, kKeySize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

// Takes the same time wherever the first difference lies, so timing tells nothing about the key's
// bytes.
bool Key::operator==(const Key& other) const {
  return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), kKeySize) == 0;
}

namespace crypto {

// On false the buffer must not be used as random data. An empty request succeeds without calling
// OpenSSL, and a size beyond int is refused before the cast could wrap.
bool random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return true;
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::string base64_encode(std::span<const std::uint8_t> bytes, bool padded) {
  const int variant =
      padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
  // The macro counts the terminating NUL: 16 bytes need 25 characters padded and 23 unpadded,
  // which become 24 and 22 once it is dropped.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.size() - 1);  // the encoder's terminating NUL
  return out;
}

namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Says why the decoder refused a text (the decoder itself only reports that it did).
std::string describe_base64_fault(std::string_view text) {
  // The tests run from the most specific fault to the least, and each one relies on those before
  // it having passed.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!in_alphabet(text[i]) && text[i] != '=')
      return "invalid symbol at offset " + std::to_string(i);
  // Padding may only close the text, as one or two "=".
  if (const auto pad = text.find('='); pad != std::string_view::npos)
    if (text.size() - pad > 2 || text.find_first_not_of('=', pad) != std::string_view::npos)
      return "invalid padding at offset " + std::to_string(pad);
  // By now the text holds only valid symbols and well-placed padding, so a remaining length fault
  // is a count such as 5.
  if (text.size() % 4 != 0)
    return "invalid length " + std::to_string(text.size()) + " (padded text comes in groups of 4)";
  // The one cause left: "AB==" has good symbols, padding and length, but B leaves a bit set that
  // belongs to no byte, while "AA==" is valid.
  return "invalid last symbol: trailing bits are not zero";
}

// Lets unique_ptr free the context on every return path.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Takes the oldest queued error, usually the root cause, and empties the queue so that a later
// failure doesn't report this one.
std::string openssl_error(const char* fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// EVP takes int lengths; feed long inputs in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;

}  // namespace

// Unlike the decoder in signature.cpp, this one trims no blanks: a trailing line break is an
// invalid symbol.
Result<std::vector<std::uint8_t>, std::string> base64_decode_strict(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // With no end pointer, libsodium itself refuses text that it can't consume to the end.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return Err(describe_base64_fault(text));
  out.resize(len);
  return out;
}

// A nonce must never be used twice with the same key, as that breaks both the secrecy and the
// authentication of GCM. After an error the output may be partly written and must be discarded.
Status<std::string> aes256gcm_seal_into(const Key& key,
                                        std::span<const std::uint8_t, kNonceSize> nonce,
                                        std::span<const std::uint8_t> plaintext,
                                        std::span<const std::uint8_t> ad,
                                        std::span<std::uint8_t> out) {
  // The caller provides room for the tag behind the ciphertext, which is as long as the plaintext.
  if (out.size() != plaintext.size() + kTagSize) return Err(std::string("output size mismatch"));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Err(openssl_error("cannot create cipher context"));
  int len = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce loaded, as the nonce is read at the length set.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return Err(openssl_error("cipher set-up failed"));
  // Associated data is authenticated but not encrypted, hence the null output, and it must be fed
  // before any plaintext.
  for (std::size_t off = 0; off < ad.size(); off += kSlice) {
    const auto n = static_cast<int>(std::min(kSlice, ad.size() - off));
    if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, ad.data() + off, n) != 1)
      return Err(openssl_error("associated data rejected"));
  }
  std::size_t written = 0;
  // An input of 2.5 GiB goes through as slices of 1, 1 and 0.5 GiB; the result is the same as for
  // one call.
  for (std::size_t off = 0; off < plaintext.size(); off += kSlice) {
    const auto n = static_cast<int>(std::min(kSlice, plaintext.size() - off));
    if (EVP_EncryptUpdate(ctx.get(), out.data() + written, &len, plaintext.data() + off, n) != 1)
      return Err(openssl_error("encryption failed"));
    written += static_cast<std::size_t>(len);
  }
  // GCM has no padding, so this adds no bytes, but it completes the tag that is read next.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &len) != 1)
    return Err(openssl_error("encryption failed"));
  written += static_cast<std::size_t>(len);
  if (written != plaintext.size() ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out.data() + written) != 1)
    return Err(openssl_error("cannot read the authentication tag"));
  return ok();
}

// False covers a wrong key, nonce or associated data, altered bytes and a library failure alike.
// The output may be used only after true.
bool aes256gcm_open_into(const Key& key, std::span<const std::uint8_t, kNonceSize> nonce,
                         std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> ad,
                         std::span<std::uint8_t> out) {
  // The first test guards the subtraction in the second, which would wrap for a text shorter than
  // the tag.
  if (sealed.size() < kTagSize || out.size() != sealed.size() - kTagSize) return false;
  const std::size_t body = out.size();
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // Failures clear this flag instead of returning, so that each of them reaches the wipe at the
  // end.
  bool good = ctx != nullptr;
  int len = 0;
  good = good && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                             nullptr) == 1 &&
         EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1;
  for (std::size_t off = 0; good && off < ad.size(); off += kSlice) {
    const auto n = static_cast<int>(std::min(kSlice, ad.size() - off));
    good = EVP_DecryptUpdate(ctx.get(), nullptr, &len, ad.data() + off, n) == 1;
  }
  std::size_t written = 0;
  // Plaintext is written out here before the tag has been checked, so it can't be relied on yet.
  for (std::size_t off = 0; good && off < body; off += kSlice) {
    const auto n = static_cast<int>(std::min(kSlice, body - off));
    good = EVP_DecryptUpdate(ctx.get(), out.data() + written, &len, sealed.data() + off, n) == 1;
    written += static_cast<std::size_t>(len);
  }
  if (good) {
    // The tag is set from a copy: EVP wants a mutable buffer.
    std::array<std::uint8_t, kTagSize> tag{};
    std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(body), sealed.end(), tag.begin());
    // The final call compares the tags and fails on a mismatch, so the expected one has to be set
    // before it.
    good = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                               tag.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &len) == 1;
  }
  if (!good) {
    // Empties OpenSSL's error queue, so a failed opening doesn't show up as the reason for a later
    // error.
    ERR_clear_error();
    wipe(out.data(), out.size());  // unauthenticated plaintext never leaves
  }
  return good;
}

Result<std::vector<std::uint8_t>, std::string> aes256gcm_seal(
    const Key& key, std::span<const std::uint8_t, kNonceSize> nonce,
    std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> ad) {
  std::vector<std::uint8_t> out(plaintext.size() + kTagSize);
  TRY(aes256gcm_seal_into(key, nonce, plaintext, ad, out));
  return out;
}

std::optional<SecretBytes> aes256gcm_open(const Key& key,
                                          std::span<const std::uint8_t, kNonceSize> nonce,
                                          std::span<const std::uint8_t> sealed,
                                          std::span<const std::uint8_t> ad) {
  // Checked here as well, because the size below is computed before aes256gcm_open_into can test
  // it.
  if (sealed.size() < kTagSize) return std::nullopt;
  SecretBytes out(sealed.size() - kTagSize);
  if (!aes256gcm_open_into(key, nonce, sealed, ad, std::span<std::uint8_t>(out.data(), out.size())))
    return std::nullopt;
  return out;
}

// The same inputs and costs give the same bytes, so changing any of them changes the derived key.
Status<std::string> argon2id(const Argon2Inputs& in, std::span<std::uint8_t> out) {
  // libargon2 takes non-const pointers but only reads these inputs (no clearing flags are set).
  argon2_context ctx{};
  ctx.out = out.data();
  // The length enters the hash: a 32-byte result is not the first half of a 64-byte one.
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  // An empty span may carry any pointer, so empty inputs are passed as null with length 0. An
  // empty salt is still refused, since libargon2 wants at least 8 bytes.
  ctx.pwd = in.password.empty() ? nullptr : const_cast<std::uint8_t*>(in.password.data());
  ctx.pwdlen = static_cast<std::uint32_t>(in.password.size());
  ctx.salt = in.salt.empty() ? nullptr : const_cast<std::uint8_t*>(in.salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(in.salt.size());
  ctx.secret = in.secret.empty() ? nullptr : const_cast<std::uint8_t*>(in.secret.data());
  ctx.secretlen = static_cast<std::uint32_t>(in.secret.size());
  ctx.ad = in.ad.empty() ? nullptr : const_cast<std::uint8_t*>(in.ad.data());
  ctx.adlen = static_cast<std::uint32_t>(in.ad.size());
  ctx.t_cost = in.t_cost;
  ctx.m_cost = in.m_cost_kib;
  // The number of lanes is part of the result, while the number of threads affects only the speed.
  ctx.lanes = in.p_cost;
  // The lanes are computed one after another: the work stays on the calling thread.
  ctx.threads = 1;
  // Named explicitly because the version is hashed in; another one would give different keys for
  // the same password.
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&ctx, Argon2_id);
  if (rc != ARGON2_OK) {
    // Leaves zeros instead of a partial key if the caller overlooks the error.
    wipe(out.data(), out.size());
    return Err(std::string(argon2_error_message(rc)));
  }
  return ok();
}

}  // namespace crypto
}  // namespace quenlow::vault
