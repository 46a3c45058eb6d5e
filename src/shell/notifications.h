#pragma once
// The application's own notifications on the interface's request, and their clicks reported
// back to every window as "notification://clicked".
#include "host/host.h"

namespace quenlow::shell {

// Makes a click on any of our notifications emit "notification://clicked" (null) to every
// window. Main thread, once, by the setup step.
void install_click_delegate(Host& host);

// send_app_notification.
void register_notification_commands(Host& host);

}  // namespace quenlow::shell
