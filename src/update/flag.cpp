/*
 * Holds one process-wide atomic flag, so threads can read it without a lock.
 */
#include "update/flag.h"

#include <atomic>

namespace quenlow::update {
namespace {
std::atomic<bool> g_enabled{false};
}
bool enabled() { return g_enabled.load(); }
void set_enabled(bool value) { g_enabled.store(value); }
}  // namespace quenlow::update
