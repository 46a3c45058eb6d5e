#pragma once
// The workspace database's schema: sixteen ordered migrations carried in the program, their
// runner with its bookkeeping table `_schema_migrations`, and ensure_migrated, which brings a
// workspace folder's quenlow.db up to date before anything else uses it.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quenlow::migrations {

struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;            // run whole as one script
  bool transactional = true;  // every migration is an "up" migration run in a transaction
};

using Checksum = std::array<unsigned char, 48>;
// SHA-384 of the SQL text, byte for byte: binds an applied migration's text forever.
Checksum checksum(std::string_view sql);

// The sixteen migrations in version order, from the files embedded at build time.
Result<std::vector<Migration>, std::string> load();
// The same, for callers that know the embedded set is complete (tests, tools).
const std::vector<Migration>& migrations();

// Applies every pending migration of `table` on an open connection. Errors are the runner's
// messages ("migration 5 is partially applied; ...", "while executing migration 3: ...").
Status<std::string> run(sqlite3* db, const std::vector<Migration>& table);

// Adopts a legacy database file in the folder, creates quenlow.db (WAL) when missing and
// runs the migrations on a connection of its own, closed before it answers.
Status<std::string> ensure_migrated(const std::filesystem::path& folder);

// The message of the last ensure_migrated of this folder when it failed (cleared by a later
// success): the SQL bridge refuses to open a workspace left half-migrated.
std::optional<std::string> failure_of(const std::string& folder);

}  // namespace quenlow::migrations
