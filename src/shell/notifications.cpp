#include "shell/notifications.h"

#include "core/log.h"

namespace quenlow::shell {

void install_click_delegate(Host& host) {
  auto& p = host.platform();
  if (!p.loop().is_main_thread()) {
    log::line("[notifications] install_click_delegate called off the main thread");
    return;
  }
  p.notifications().on_clicked([&host] { host.emit("notification://clicked", nullptr); });
}

void register_notification_commands(Host& host) {
  host.commands().add("send_app_notification", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string title = a.text("title");
    std::string body = a.text("body");
    auto& p = ctx.host.platform();
    auto post = [&p, title = std::move(title), body = std::move(body)] {
      // Without a notification server nothing is shown; the page is not told (as when the
      // user has turned notifications off). The texts stay out of the log.
      auto shown = p.notifications().show(title, body);
      if (!shown.ok()) log::line("[notifications] could not post a notification: " + shown.error());
    };
    p.loop().run_on_main(std::move(post));
    return done();
  });
}

}  // namespace quenlow::shell
