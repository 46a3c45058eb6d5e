#pragma once
// The notification service ("plugin:notification|..."): the interface's permission queries,
// answered from whether the desktop has a notification server, and plain notifications.
#include "host/host.h"

namespace quenlow::services {

void register_notification(Host& host);

}  // namespace quenlow::services
