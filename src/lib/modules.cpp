/*
 * Supplies the startup module record and registers commands on the host, built-in services first,
 * then the application's own.
 */
#include "lib/modules.h"

#include "lib/app_commands.h"
#include "platform/services/builtin.h"

namespace quenlow::app {

StartupModules prepare_modules(const std::string& identifier) {
  StartupModules m;
  (void)identifier;
  return m;
}

void register_modules(Host& host, const Config& config, const StartupModules& modules) {
  (void)modules;
  services::register_builtin(host, {config.product_name, config.version, config.identifier});
  register_app_commands(host);
}

}  // namespace quenlow::app
