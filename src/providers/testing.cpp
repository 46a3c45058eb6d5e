/*
 * Forwards to the override setters of the seam: passing a value replaces the product's setting,
 * and passing an empty optional clears the replacement again.
 */
#include "providers/testing.h"

#include "providers/seams.h"

namespace quenlow::providers::testing {

void use_endpoints(Endpoints endpoints) { detail::set_endpoints_override(std::move(endpoints)); }
void restore_endpoints() { detail::set_endpoints_override(std::nullopt); }
void set_callback_wait(std::chrono::milliseconds wait) { detail::set_callback_wait_override(wait); }
void restore_callback_wait() { detail::set_callback_wait_override(std::nullopt); }

}  // namespace quenlow::providers::testing
