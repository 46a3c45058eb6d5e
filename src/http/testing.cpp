/*
 * Forwards a test's PEM text, or its removal, to the process-wide override.
 */
#include "http/testing.h"

#include "http/trust.h"

namespace quenlow::http::testing {

void trust_only(std::string pem) { detail::set_trust_override(std::move(pem)); }
void restore_trust() { detail::set_trust_override(std::nullopt); }

}  // namespace quenlow::http::testing
