/*
 * Answers the shell's asset table from a function declared here.
 */
#include "shell/assets.h"

namespace quenlow {
std::span<const EmbeddedFile> ui_assets_table();
}

namespace quenlow::shell {
std::span<const EmbeddedFile> ui_assets() { return ui_assets_table(); }
}  // namespace quenlow::shell
