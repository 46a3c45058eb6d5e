/*
 * Brings the database of a workspace folder up to the built-in list of migrations, creating it
 * when it is missing, and remembers per folder whether the last attempt failed. ensure_migrated is
 * the way in: it prepares the file and a connection, load pairs the table with the embedded SQL,
 * and run applies what the database has not recorded yet. Inside run, SQLite errors travel as
 * DbError exceptions and leave as a status text. failure_of reads the remembered outcome, which
 * shares a mutex with the code that stores it.
 */
#include "workspace/migrations.h"

#include <openssl/evp.h>

#include <chrono>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>

#include "core/embedded.h"
#include "workspace/config.h"
#include "workspace/sqlite.h"

namespace quenlow {
std::span<const EmbeddedFile> migration_files();
}

namespace fs = std::filesystem;

namespace quenlow::migrations {

namespace {

// The file name is the key load looks up among the embedded files, so an entry without its file
// makes load fail. Version and SQL text are what run later compares with the database; the
// description is only stored.
struct Entry {
  std::int64_t version;
  const char* description;
  const char* file;
};

// Version, description and file of each migration. Versions are fixed forever; a new
// migration is appended, never inserted.
constexpr Entry kTable[] = {
    {1, "initial schema", "0000_initial.sql"},
    {2, "seed initial tags and edge types", "0001_seed_initial.sql"},
    {3, "node embedding store", "0002_node_embedding.sql"},
    {4, "ai slot config", "0003_ai_slot.sql"},
    {5, "edge type description", "0004_edge_type_description.sql"},
    {6, "node url and location", "0005_node_url_location.sql"},
    {7, "rename event_date to date", "0006_rename_event_date.sql"},
    {8, "app setting key-value store", "0007_app_setting.sql"},
    {9, "vault and hidden encrypted payload", "0008_vault_hidden_payload.sql"},
    {10, "image pool, node_image join, and cover_image_hash", "0009_image_pool.sql"},
    {11, "node time descriptor: date_end and recurrence_rrule", "0010_node_time_descriptor.sql"},
    {12, "node search terms", "0011_node_search_terms.sql"},
    {13, "node file reference", "0012_node_file_reference.sql"},
    {14, "tag description", "0013_tag_description.sql"},
    {15, "draft queue", "0014_draft_queue.sql"},
    {16, "prune default edge types", "0015_prune_default_edge_types.sql"},
    {17, "edge target index", "0016_edge_to_node_index.sql"},
    {18, "list order indexes", "0017_list_order_indexes.sql"},
};

std::mutex failures_m;
// Keyed by the folder's text as given, so two spellings of one folder have separate entries. Holds
// just the folders whose last attempt failed.
std::map<std::string, std::string> failures;

void remember(const std::string& folder, const Status<std::string>& outcome) {
  std::lock_guard lock(failures_m);
  if (outcome.ok())
    failures.erase(folder);
  else
    failures[folder] = outcome.error();
}

Err<std::string> fail(std::string text) { return Err(std::move(text)); }

// Not derived from std::exception, so a handler for that type does not catch it; run catches it by
// its own type.
struct DbError {
  std::string text;
};

// One statement with integer/blob parameters; throws DbError with SQLite's text.
class Query {
 public:
  Query(sqlite3* db, const char* sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    // The message is copied at once, because a later call on the same connection may replace it.
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
      throw DbError{sqlite3_errmsg(db)};
    stmt_.reset(raw);
  }
  // Parameters count from 1, while the columns read below count from 0. Returning the query lets
  // several binds and the step be chained.
  Query& bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(stmt_.get(), i, v));
    return *this;
  }
  Query& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's value may go away before the
    // statement runs.
    check(
        sqlite3_bind_text(stmt_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Query& bind(int i, const Checksum& v) {
    check(
        sqlite3_bind_blob(stmt_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True means a row is ready and its columns may be read; false means the statement has finished.
  bool step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError{sqlite3_errmsg(db_)};
  }
  std::int64_t int64(int col) { return sqlite3_column_int64(stmt_.get(), col); }
  std::string blob(int col) {
    // SQLite owns this memory only until the next step, so the bytes are copied out. The length is
    // asked for after the pointer, so that it belongs to the blob form of the value.
    const void* p = sqlite3_column_blob(stmt_.get(), col);
    return std::string(static_cast<const char*>(p),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), col)));
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throw DbError{sqlite3_errmsg(db_)};
  }
  // Borrowed: the connection must outlive the query.
  sqlite3* db_;
  sqlite::Stmt stmt_;
};

void exec_or_throw(sqlite3* db, const std::string& sql) {
  std::string err;
  if (!sqlite::exec(db, sql, err)) throw DbError{err};
}

}  // namespace

// Covers the exact bytes, so a changed comment or line ending in an applied migration is enough
// for run to refuse the database.
Checksum checksum(std::string_view sql) {
  Checksum out{};
  unsigned int len = 0;
  if (EVP_Digest(sql.data(), sql.size(), out.data(), &len, EVP_sha384(), nullptr) != 1 ||
      len != out.size())
    throw std::runtime_error("SHA-384 unavailable");
  return out;
}

Result<std::vector<Migration>, std::string> load() {
  std::map<std::string_view, const EmbeddedFile*> files;
  for (const auto& f : migration_files()) files[f.key] = &f;
  std::vector<Migration> out;
  for (const auto& e : kTable) {
    auto it = files.find(e.file);
    if (it == files.end()) return fail(std::string("missing migration file ") + e.file);
    // The bytes are used directly as SQL text, which compressed data is not.
    if (it->second->compressed) return fail(std::string("migration file is compressed: ") + e.file);
    out.push_back({e.version, e.description,
                   std::string(reinterpret_cast<const char*>(it->second->data), it->second->size),
                   true});
  }
  return out;
}

const std::vector<Migration>& migrations() {
  // Built on the first call. If load fails, the exception leaves the static unset and the next
  // call tries again.
  static const std::vector<Migration> all = [] {
    auto r = load();
    if (!r.ok()) throw std::logic_error(r.error());
    return std::move(r).value();
  }();
  return all;
}

Status<std::string> run(sqlite3* db, const std::vector<Migration>& table) {
  try {
    exec_or_throw(db,
                  "CREATE TABLE IF NOT EXISTS _schema_migrations (\n"
                  "    version BIGINT PRIMARY KEY,\n"
                  "    description TEXT NOT NULL,\n"
                  "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                  "    success BOOLEAN NOT NULL,\n"
                  "    checksum BLOB NOT NULL,\n"
                  "    execution_time BIGINT NOT NULL\n"
                  ");");
    {
      // The insert below records success as TRUE in the same transaction as the migration, so a
      // run that breaks off does not leave such a row itself.
      Query dirty(
          db, "SELECT version FROM _schema_migrations WHERE NOT success ORDER BY version LIMIT 1");
      if (dirty.step())
        return fail("migration " + std::to_string(dirty.int64(0)) +
                    " is partially applied; fix and remove row from `_schema_migrations` table");
    }
    std::map<std::int64_t, std::string> applied;
    {
      Query rows(db, "SELECT version, checksum FROM _schema_migrations ORDER BY version");
      while (rows.step()) applied[rows.int64(0)] = rows.blob(1);
    }
    // Refuses a database that is ahead of this table before changing its data: with version 19
    // recorded and a table ending at 18, the run stops here.
    for (const auto& [version, _] : applied) {
      bool known = false;
      for (const auto& m : table) known = known || m.version == version;
      if (!known)
        return fail("migration " + std::to_string(version) +
                    " was previously applied but is missing in the resolved migrations");
    }
    // Goes in table order. With versions 1 to 16 recorded, those are checked against their
    // checksums and skipped, then 17 and 18 run.
    for (const auto& m : table) {
      Checksum sum = checksum(m.sql);
      if (auto it = applied.find(m.version); it != applied.end()) {
        if (it->second != std::string(reinterpret_cast<const char*>(sum.data()), sum.size()))
          return fail("migration " + std::to_string(m.version) +
                      " was previously applied but has been modified");
        continue;
      }
      auto started = std::chrono::steady_clock::now();
      // The migration and its row in _schema_migrations commit together, so an interruption leaves
      // both or neither. The SQL files must therefore not begin or end a transaction themselves.
      exec_or_throw(db, "BEGIN");
      std::string err;
      if (!sqlite::exec(db, m.sql, err)) {
        // SQLite may already have rolled back on its own, and then ROLLBACK fails; that result is
        // dropped so the first error is the one reported.
        std::string ignored;
        sqlite::exec(db, "ROLLBACK", ignored);
        return fail("while executing migration " + std::to_string(m.version) + ": " + err);
      }
      try {
        Query insert(db,
                     "INSERT INTO _schema_migrations (version, description, success, checksum, "
                     "execution_time) "
                     "VALUES (?1, ?2, TRUE, ?3, -1)");
        // execution_time starts at -1 because the duration is known only after the commit.
        insert.bind(1, m.version).bind(2, m.description).bind(3, sum).step();
        exec_or_throw(db, "COMMIT");
      } catch (const DbError&) {
        std::string ignored;
        sqlite::exec(db, "ROLLBACK", ignored);
        // The text was copied into the exception when it was thrown, so the rollback cannot change
        // what the outer handler reports.
        throw;
      }
      auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::steady_clock::now() - started);
      // Runs after the commit so that the time includes it. A failure here still ends the run with
      // an error, but the migration stays applied and the next run skips it.
      Query timing(db, "UPDATE _schema_migrations SET execution_time = ?1 WHERE version = ?2");
      timing.bind(1, static_cast<std::int64_t>(elapsed.count())).bind(2, m.version).step();
    }
  } catch (const DbError& e) {
    return fail("while executing migrations: " + e.text);
  }
  return ok();
}

namespace {

Status<std::string> migrate_folder(const fs::path& folder) {
  // A relative folder would put a database in the process's working folder.
  if (auto refused = workspace::workspace_path_error(folder.string())) return fail(*refused);
  // Has to come before the existence check: creating an empty quenlow.db first would make the
  // adoption step leave the legacy database where it is.
  workspace::adopt_legacy_db_file(folder);
  // The same name the interface is handed; opened here by its file path.
  const std::string file = workspace::db_path(folder.string()).string();

  std::error_code ec;
  bool present = fs::exists(file, ec);
  if (ec || !present) {
    std::string err;
    auto created = sqlite::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err);
    // WAL mode is stored in the database file, so setting it at creation is enough for later
    // connections.
    if (!created || !sqlite::exec(created.get(), "PRAGMA journal_mode = WAL", err))
      return fail("Failed to create database: " + err);
  }

  std::string err;
  // Opened without the create flag, so a file that has vanished is an error and not a new empty
  // database.
  auto db = sqlite::open(file, SQLITE_OPEN_READWRITE, err);
  if (!db) return fail("Failed to open database: " + err);
  // Cascades of migration 9 depend on enforcement; the pragma is a no-op inside a
  // transaction, so it is set on the connection before any migration runs.
  if (!sqlite::exec(db.get(), "PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON", err))
    return fail("Failed to open database: " + err);
  // Waits up to 5000 milliseconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db.get(), 5000);

  // Calls load directly, not migrations(), so a missing file comes back as a message and not as an
  // exception.
  auto table = load();
  if (!table.ok()) return fail("Failed to prepare migrations: " + table.error());

  auto outcome = run(db.get(), table.value());
  if (!outcome.ok()) return fail("Migration failed: " + outcome.error());
  return ok();
}

}  // namespace

// Can be called again on a migrated folder: run then checks the checksums and applies nothing. A
// success also clears an earlier failure of the same folder.
Status<std::string> ensure_migrated(const fs::path& folder) {
  auto outcome = migrate_folder(folder);
  remember(folder.string(), outcome);
  return outcome;
}

// Nothing means either that the last attempt succeeded or that none was recorded. The folder must
// be spelled as it was for ensure_migrated.
std::optional<std::string> failure_of(const std::string& folder) {
  std::lock_guard lock(failures_m);
  auto it = failures.find(folder);
  if (it == failures.end()) return std::nullopt;
  return it->second;
}

}  // namespace quenlow::migrations
