#include "shell/app_commands.h"

#include "platform/services/builtin.h"
#include "update/flag.h"

namespace quenlow::app {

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
}

}  // namespace quenlow::app
