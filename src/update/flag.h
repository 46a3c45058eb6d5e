#pragma once
// Whether this build offers updates: set once at start-up, true only under the production
// identifier; false when never set.
namespace quenlow::update {
bool enabled();
void set_enabled(bool value);
}  // namespace quenlow::update
