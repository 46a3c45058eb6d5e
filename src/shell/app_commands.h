#pragma once
#include <cstdint>
#include <optional>

#include "host/host.h"

namespace quenlow::app {
// updater_enabled, open_external_url and mark_first_frame.
void register_app_commands(Host& host);

// The steady clock's reading (nanoseconds since its epoch) when the main window's page first
// painted its frame, once it did.
std::optional<std::int64_t> first_frame_time_ns();
void reset_first_frame_for_tests();
}  // namespace quenlow::app
