#pragma once
// Test seam of the sign-in and provider checks, in its own library (quenlow_providers_testing)
// that only tests and the headless test executable link.
#include <chrono>

#include "providers/oauth.h"

namespace quenlow::providers::testing {

// Requests go to these addresses (loopback fakes) until restored.
void use_endpoints(Endpoints endpoints);
void restore_endpoints();
// The sign-in waits this long for the browser instead of 300 seconds.
void set_callback_wait(std::chrono::milliseconds wait);
void restore_callback_wait();

}  // namespace quenlow::providers::testing
