#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host.h"

namespace quenlow::shell {
// updater_enabled, open_external_url, accelerate_window and mark_startup.
void register_app_commands(Host& host);

// The steady clock's reading (nanoseconds since its epoch) when the main window's page marked
// the moment `name` of its start-up ("firstFrame", "listHead", "listWhole"), once it did.
std::optional<std::int64_t> startup_mark_ns(std::string_view name);
void reset_startup_marks_for_tests();
}  // namespace quenlow::shell
