#pragma once
// Start-up: turns the built-in configuration into a running application on whichever
// platform backend the executable brings.
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "shell/config.h"
#include "shell/setup.h"
#include "platform/api/platform.h"

namespace quenlow::shell {

// The values derived from the identifier and the built-in configuration.
struct StartupValues {
  bool update_enabled = false;
  std::string socket_path;
  bool not_production = true;
};
// Updates are offered only by the production build, and only when it carries an update signing
// key: without one every update is refused, so none is offered.
StartupValues startup_values(const std::string& identifier, const std::string& update_key);

struct RunOptions {
  std::string identifier;  // empty: this build's identifier
  // Called once the host exists, before the loop runs (the headless backend starts its
  // HTTP bridge here).
  std::function<void(Host&)> on_host_ready;
  // Keep secrets in memory for this run instead of the system's Secret Service (the
  // headless host for tests).
  bool memory_keychain = false;
};

// Runs the application until it exits; answers the exit status.
int run_with(platform::Platform& platform, const RunOptions& options);

// The identifier this executable was built with.
std::string built_identifier();

// The value of "--identifier ID" (or "--identifier=ID") among the program's arguments, empty
// when there is none; other arguments (the addresses a desktop launches us with) are left
// alone. An identifier names folders and the control socket, so it may hold only letters,
// digits, ".", "-" and "_".
Result<std::string, std::string> identifier_argument(const std::vector<std::string>& args);

}  // namespace quenlow::shell

namespace quenlow {
// The entry point of the desktop application.
int run(int argc, char** argv);
}  // namespace quenlow
