#pragma once
// The platform's own services reached as "plugin:{service}|{command}": app, event, window,
// process and opener. Other services (sql, dialog, notification, ...) register themselves.
#include <string>

#include "host/host.h"

namespace quenlow::services {

struct AppInfo {
  std::string name;        // "Quenlow"
  std::string version;     // "0.1.535"
  std::string identifier;  // "com.quenlow.app"
};

void register_builtin(Host& host, const AppInfo& info);

// Schemes a person means to open; anything else is refused before reaching the opener.
bool is_openable_url(const std::string& url);

}  // namespace quenlow::services
