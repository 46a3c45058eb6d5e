#pragma once
// The built-in configuration: identity, the main window, service options and the capability
// list that admits platform-service commands per window. Read-only once built.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/api/platform.h"

namespace quenlow::shell {

inline constexpr std::string_view kProductName = "Quenlow";
inline constexpr std::string_view kVersion = "0.1.535";
inline constexpr std::string_view kProductionIdentifier = "com.quenlow.app";
inline constexpr std::string_view kDevelopmentIdentifier = "com.quenlow.app.dev";

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<std::string> bundle_icons;
  platform::WindowSpec main_window;
  Json deep_link_options;  // {"desktop": {"schemes": ["quenlow"]}}
  Json updater_options;    // {"endpoints": [...], "pubkey": "..."}
};

// The configuration of this build (its identifier is a build setting).
Config build_config(const std::string& identifier);

// Every platform-service command the windows "main" and "capture" may call, as
// "plugin:{service}|{command}".
const std::vector<std::string>& capability_list();
bool command_allowed(const std::string& label, const std::string& command);

}  // namespace quenlow::shell
