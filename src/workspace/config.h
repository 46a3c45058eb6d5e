#pragma once
// config.json: which workspace folder is active, the folders used before and whether setup
// was finished. Every reader reads the file afresh; there is no cache, so the main thread and
// the asynchronous switch task always agree on what is on disk.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace quenlow::workspace {

struct DataSourceConfig {
  std::optional<std::string> active_path;  // "activePath"
  std::vector<std::string> known_paths;    // "knownPaths", first-added order, no two equal
  bool onboarding_completed = false;       // "onboardingCompleted"

  bool operator==(const DataSourceConfig&) const = default;
};

inline constexpr std::string_view kProductionIdentifier = "com.quenlow.app";
inline constexpr std::string_view kDevelopmentIdentifier = "com.quenlow.app.dev";
inline constexpr std::string_view kDbFile = "quenlow.db";
inline constexpr std::string_view kLegacyDbFile = "corvel.db";
// Appended to the whole database file name ("quenlow.db-wal"); "" is the database itself.
inline constexpr std::string_view kDbSuffixes[] = {"", "-wal", "-shm", "-journal"};

// Records the application identifier once; later calls have no effect.
void init(std::string identifier);
// The recorded identifier; fatal before init().
const std::string& identifier();

// $XDG_DATA_HOME/<id>, else $HOME/.local/share/<id>. Fatal before init() or without either.
std::filesystem::path app_data_dir();
// The same place for another identifier (the legacy ones).
std::filesystem::path app_data_dir_for(std::string_view identifier);
std::filesystem::path config_file();

// Missing, unreadable or invalid files read as the default record. Never fails.
DataSourceConfig read_config();
// Creates the folder and replaces config.json atomically. A failure is a diagnostic only;
// the answer says whether the file now holds the record.
bool write_config(const DataSourceConfig& config);
// Read, change and write back under the process-wide config lock, so two writers (the main
// thread and the switch task) never lose each other's change.
bool update_config(const std::function<void(DataSourceConfig&)>& change);
// The same, answering why config.json could not be written (the system's error text), or
// nothing once the file holds the change. A failure leaves the file as it was.
std::optional<std::string> change_config(const std::function<void(DataSourceConfig&)>& change);

// "Workspace path must be absolute: <path quoted>" for a path that is not absolute (the
// empty one included), else nothing: a relative folder would resolve against whatever the
// process's working folder is.
std::optional<std::string> workspace_path_error(const std::string& path);

// The exact bytes of config.json for a record, and the reader of those bytes.
std::string serialize(const DataSourceConfig& config);
std::optional<DataSourceConfig> parse(std::string_view text);
Json to_json(const DataSourceConfig& config);

// "sqlite:<folder with % as %25 and ? as %3F>/quenlow.db": the SQL layer cuts at the first
// "?" and percent-decodes, so the string must name exactly <folder>/quenlow.db.
std::string connection_string(const std::string& folder);
std::filesystem::path db_path(const std::string& folder);

// Renames corvel.db with its companions to quenlow.db when the folder has the legacy file and
// not the current one. Companions of the current name left without their database are first
// moved aside ("quenlow.db-wal.orphan"), so SQLite never replays them into the adopted file.
void adopt_legacy_db_file(const std::filesystem::path& folder);

// Sets activePath and records the path among knownPaths (once). Cannot fail.
void set_active_data_source(const std::string& path);

// Start-up, in this order: copy a legacy identifier's config.json when this identifier has
// none (production and development identifiers only); then make the application-data folder
// the active workspace when no workspace is active and that folder holds a database.
// adopt_legacy_database answers whether a workspace is active afterwards.
void adopt_legacy_config();
bool adopt_legacy_database();

}  // namespace quenlow::workspace
