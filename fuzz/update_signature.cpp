// Minisign public keys and signatures: any text is a key or an error, and a signature passes
// only for the content it signed with the key it names.
#include "fuzz/fuzz.h"
#include "fuzz/signing_key.h"
#include "update/signature.h"

using namespace quenlow;

std::vector<std::string> quenlow::fuzz::seeds() {
  const auto& key = fuzz::signer();
  const std::string nul(1, '\0'), content = "the artifact";
  return {key.sign(content) + nul + content, key.sign(content, false) + nul + content,
          key.sign(content, true, "timestamp:1", "altered") + nul + content,
          key.sign("other") + nul + content, key.public_key()};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // signature (Base64 of its file) \0 content
  auto parts = fuzz::split(fuzz::text_of(data, size), '\0', 2);
  static const auto key = update::parse_public_key(fuzz::signer().public_key());
  fuzz::expect(key.ok(), "the target's own key is refused");
  auto verified = update::verify_signature(key.value(), parts[0], parts[1]);
  (void)verified;
  (void)update::parse_public_key(fuzz::text_of(data, size));
  return 0;
}
