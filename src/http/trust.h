#pragma once
// Which root certificates the client trusts. Product code never changes this; only the
// test seam (http/testing.h, its own library) replaces the bundle with a test CA.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::http::detail {

// The replacement PEM text while a test has set one, else null (the built-in bundle).
std::shared_ptr<const std::string> trust_override();
void set_trust_override(std::optional<std::string> pem);

// The built-in roots as one PEM text: the embedded certificate files, one after another.
std::string_view builtin_bundle();

}  // namespace quenlow::http::detail
