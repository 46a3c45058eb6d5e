#pragma once
// Secrets and ids that must not be guessed: bytes from the system's secure generator.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quenlow::token {

// Fills `out` with random bytes. Throws std::runtime_error when the generator fails.
void fill_random(std::span<unsigned char> out);

// `bytes` random bytes as lower-case hex. Throws std::runtime_error when the generator
// fails: a guessable token is never handed out.
std::string random_hex(std::size_t bytes);

// Equal texts, in time that does not depend on where they differ. Empty never matches.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace quenlow::token
