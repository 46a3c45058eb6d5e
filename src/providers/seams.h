#pragma once
// State behind the test seam (providers/testing.h). Product code reads it, never sets it.
#include <chrono>
#include <optional>

#include "providers/oauth.h"

namespace quenlow::providers::detail {

void set_endpoints_override(std::optional<Endpoints> endpoints);
void set_callback_wait_override(std::optional<std::chrono::milliseconds> wait);

}  // namespace quenlow::providers::detail
