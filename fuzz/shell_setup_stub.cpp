// The control-socket and deep-link targets build only the shell's socket and capture sources;
// a capture there would finish the application's set-up, which these readers never reach.
#include "shell/setup.h"

namespace quenlow::shell {
void finish_setup(Host&) {}
}  // namespace quenlow::shell
