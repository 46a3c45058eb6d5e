#pragma once
// The key the signature target checks with and its seeds are signed with.
#include "support/minisign.h"

namespace quenlow::fuzz {

inline const test::Signer& signer() {
  static const test::Signer s(
      std::array<unsigned char, crypto_sign_SEEDBYTES>{'f', 'u', 'z', 'z', 'k', 'e', 'y'});
  return s;
}

}  // namespace quenlow::fuzz
