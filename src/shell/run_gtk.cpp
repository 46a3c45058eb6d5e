#include <cstdio>

#include "core/memory.h"
#include "platform/gtk/gtk_platform.h"
#include "shell/startup.h"

namespace quenlow {
int run(int argc, char** argv) {
  // Two arenas for the task pool's threads: with one each, every thread keeps what its
  // last long answer freed.
  memory::limit_arenas(2);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto chosen = shell::identifier_argument(args);
  if (!chosen.ok()) {
    std::fprintf(stderr, "%s\n", chosen.error().c_str());
    return 2;
  }
  // Another identifier is another application: its own data folder, control socket and
  // single-instance name, so two of them (tests side by side) never meet.
  const std::string identifier =
      chosen.value().empty() ? shell::built_identifier() : chosen.value();
  auto platform = platform::make_gtk_platform(identifier);
  shell::RunOptions options;
  options.identifier = identifier;
  return shell::run_with(*platform, options);
}
}  // namespace quenlow
