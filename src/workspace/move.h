#pragma once
// Moving a workspace folder's own files (the database with its companions and the image pool,
// plain and sealed) to another folder, in an order that a crash at any point survives: the
// folder config.json names always holds the whole workspace.
#include <string>

#include "host/host.h"

namespace quenlow::workspace {

// Whether the folder holds a workspace database, of the current name or the legacy one.
bool holds_workspace(const std::string& folder);

// The move_data_source command: checks, copies every file durably, points config.json at
// `to`, and only then removes what it copied from `from`. Files of the user's own in either
// folder are never touched. Errors are the command's plain texts.
Outcome move_workspace(const std::string& from, const std::string& to);

}  // namespace quenlow::workspace
