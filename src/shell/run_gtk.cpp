#include "shell/startup.h"
#include "platform/gtk/gtk_platform.h"

namespace quenlow {
int run() {
  auto platform = platform::make_gtk_platform(app::built_identifier());
  return app::run_with(*platform, {});
}
}  // namespace quenlow
