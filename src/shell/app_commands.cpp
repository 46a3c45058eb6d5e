#include "shell/app_commands.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files.h"
#include "platform/services/builtin.h"
#include "update/flag.h"

namespace quenlow::app {

namespace {

// The steady clock's reading when the main window's page first painted its frame; 0 before.
std::atomic<std::int64_t> first_frame_ns{0};

}  // namespace

std::optional<std::int64_t> first_frame_time_ns() {
  auto ns = first_frame_ns.load();
  return ns == 0 ? std::nullopt : std::optional<std::int64_t>(ns);
}

void reset_first_frame_for_tests() { first_frame_ns = 0; }

void register_app_commands(Host& host) {
  host.commands().add("updater_enabled", Runs::Main,
                      [](const Args&, CallContext&) { return done(update::enabled()); });

  host.commands().add("open_external_url", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string url = a.text("url");
    // Only addresses a person means to open reach the system opener.
    if (!services::is_openable_url(url))
      return fail_record("open_url", "Could not open the page: unsupported address scheme");
    auto result = ctx.host.platform().opener().open_url(url);
    if (!result.ok()) return fail_record("open_url", "Could not open the page: " + result.error());
    return done();
  });

  // The main window's page says it painted its first frame. Only the first mark is kept; a
  // benchmark that names a file in QUENLOW_FIRST_FRAME_FILE finds the reading there.
  host.commands().add("mark_first_frame", Runs::Main, [](const Args&, CallContext& ctx) {
    if (ctx.label != "main") return done();
    std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    std::int64_t none = 0;
    if (!first_frame_ns.compare_exchange_strong(none, now)) return done();
    if (const char* file = std::getenv("QUENLOW_FIRST_FRAME_FILE"); file && *file) {
      Json mark = Json::object();
      mark["steadyNs"] = now;
      (void)files::write_atomically(file, mark.dump());
    }
    return done();
  });
}

}  // namespace quenlow::app
