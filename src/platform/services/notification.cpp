#include "platform/services/notification.h"

namespace quenlow::services {

void register_notification(Host& host) {
  auto& s = host.services();
  // There is no per-application permission on Linux desktops: notifications can be shown
  // exactly when a notification server is there to show them.
  s.add("plugin:notification|is_permission_granted", Runs::Main, [](const Args&, CallContext& ctx) {
    return done(ctx.host.platform().notifications().server_available());
  });
  s.add("plugin:notification|request_permission", Runs::Main, [](const Args&, CallContext& ctx) {
    return done(ctx.host.platform().notifications().server_available() ? "granted" : "denied");
  });
  // {options: {title, body}}
  s.add("plugin:notification|notify", Runs::Main, [](const Args& a, CallContext& ctx) {
    const Json& o = a.required("options");
    std::string title, body;
    try {
      title = field::opt_text(o, "title").value_or("");
      body = field::opt_text(o, "body").value_or("");
    } catch (const std::invalid_argument& e) {
      throw ArgError(a.command(), "options", e.what());
    }
    (void)ctx.host.platform().notifications().show(title, body);
    return done();
  });
}

}  // namespace quenlow::services
