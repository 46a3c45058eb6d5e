#pragma once
// Test seam of the HTTP client, in its own library (quenlow_http_testing) that only tests and
// the headless test executable link: the product always trusts its built-in roots.
#include <string>

namespace quenlow::http::testing {

// Clients created from now on trust exactly the certificates of this PEM text (a test CA).
void trust_only(std::string pem);
// Back to the built-in roots.
void restore_trust();

}  // namespace quenlow::http::testing
