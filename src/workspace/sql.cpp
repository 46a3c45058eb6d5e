#include "workspace/sql.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/json_text.h"
#include "core/quote.h"
#include "core/text.h"
#include "workspace/config.h"
#include "workspace/migrations.h"
#include "workspace/sqlite.h"

namespace quenlow::services {

namespace {

// One page's connection. Its mutex makes the page's statements run one at a time, so a
// page may wrap several statements in BEGIN ... COMMIT. A read that finds it busy outside a
// transaction runs on the page's second connection, which only reads (opened when first
// needed), rather than wait behind a long one: the page orders its own statements, so the
// reads it sends beside each other change nothing for one another.
struct Connection {
  std::mutex m;
  sqlite::Db db;
  std::string path;
  std::mutex reader_m;
  sqlite::Db reader;
};

class Registry {
 public:
  std::shared_ptr<Connection> find(const std::string& label, const std::string& db) {
    std::lock_guard lock(m_);
    auto it = conns_.find({label, db});
    return it == conns_.end() ? nullptr : it->second;
  }
  void put(const std::string& label, const std::string& db, std::shared_ptr<Connection> c) {
    std::lock_guard lock(m_);
    conns_[{label, db}] = std::move(c);
  }
  // Forgets the page's connections (to `db` only when given; all but `keep` when given).
  void drop(const std::string& label, const std::string* db, const std::string* keep = nullptr) {
    std::lock_guard lock(m_);
    for (auto it = conns_.begin(); it != conns_.end();) {
      bool match = it->first.first == label && (!db || it->first.second == *db) &&
                   (!keep || it->first.second != *keep);
      it = match ? conns_.erase(it) : std::next(it);
    }
  }

 private:
  std::mutex m_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Connection>> conns_;
};

struct SqlError {
  std::string text;
};

constexpr int kBusyTimeoutMs = 5000;

// A try of a page's reads on the main thread: it never waits for another connection's lock
// and stops once it has had its share of time, to run again from the start on a runtime
// thread (reads leave nothing behind, even when stopped halfway).
class MainThreadTry {
 public:
  explicit MainThreadTry(sqlite3* db) : db_(db), until_(Clock::now() + kBudget) {
    sqlite3_busy_timeout(db_, 0);
    sqlite3_progress_handler(db_, 1000, &MainThreadTry::stop, this);
  }
  MainThreadTry(const MainThreadTry&) = delete;
  MainThreadTry& operator=(const MainThreadTry&) = delete;
  ~MainThreadTry() {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  }
  bool over() const { return Clock::now() > until_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Well under a frame: a longer read gives the main thread back for that long at most.
  static constexpr auto kBudget = std::chrono::milliseconds(1);
  static int stop(void* self) { return static_cast<MainThreadTry*>(self)->over() ? 1 : 0; }
  sqlite3* db_;
  Clock::time_point until_;
};

// Thrown by a main-thread try, or a read on the second connection, that gives the call back
// to the usual way.
struct Declined {};

// A statement's column as its rows carry it: its key written once, and whether its texts are
// JSON values that go out as they are (the page named it among `json`).
struct Member {
  std::vector<unsigned char> key;
  int column;
  bool json;
};

// A statement's columns as its rows name them: a repeated name keeps its first place and takes
// the later column's value.
std::vector<Member> members_of(sqlite3_stmt* s, const std::vector<std::string>& json) {
  std::vector<std::pair<std::string, int>> named;
  int columns = sqlite3_column_count(s);
  for (int c = 0; c < columns; ++c) {
    const char* n = sqlite3_column_name(s, c);
    std::string name = n ? n : "";
    auto same =
        std::find_if(named.begin(), named.end(), [&](const auto& m) { return m.first == name; });
    if (same != named.end())
      same->second = c;
    else
      named.emplace_back(std::move(name), c);
  }
  std::vector<Member> out;
  for (const auto& [name, c] : named) {
    std::vector<unsigned char> key;
    text::append_json_string(key, name);
    key.push_back(':');
    bool is_json = std::find(json.begin(), json.end(), name) != json.end();
    out.push_back({std::move(key), c, is_json});
  }
  return out;
}

// Integers and reals as numbers, texts as strings (SQLite texts are bytes: invalid UTF-8
// becomes U+FFFD), blobs as arrays of byte values, NULL as null.
void write_value(JsonText& out, sqlite3_stmt* s, int col) {
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
      return out.integer(static_cast<std::int64_t>(sqlite3_column_int64(s, col)));
    case SQLITE_FLOAT:
      return out.real(sqlite3_column_double(s, col));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
      return out.string(
          std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, col));
      int n = sqlite3_column_bytes(s, col);
      out.raw('[');
      for (int i = 0; i < n; ++i) {
        if (i) out.raw(',');
        out.integer(p[i]);
      }
      return out.raw(']');
    }
    default:
      return out.raw("null");
  }
}

// A column whose texts are JSON: a text goes out as the value it holds, so the page reads it
// once with the rest of the answer. Only a text that is one JSON value is taken as it is, so
// no text can end the answer early or leave it open; any other text or a blob fails the
// statement. NULL and numbers are JSON as they are.
void write_json_value(JsonText& out, sqlite3_stmt* s, int col) {
  int type = sqlite3_column_type(s, col);
  if (type == SQLITE_TEXT) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    if (out.json(std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col)))))
      return;
  }
  if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    const char* name = sqlite3_column_name(s, col);
    throw SqlError{"column " + quenlow::quoted(name ? name : "") + " holds no JSON text"};
  }
  write_value(out, s, col);
}

void bind_value(sqlite3* db, sqlite3_stmt* s, int index, const Json& v) {
  int rc;
  switch (v.type()) {
    case Json::value_t::null:
      rc = sqlite3_bind_null(s, index);
      break;
    case Json::value_t::boolean:
      rc = sqlite3_bind_int(s, index, v.get<bool>() ? 1 : 0);
      break;
    case Json::value_t::number_integer:
      rc = sqlite3_bind_int64(s, index, v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      rc = u <= static_cast<std::uint64_t>(INT64_MAX)
               ? sqlite3_bind_int64(s, index, static_cast<std::int64_t>(u))
               : sqlite3_bind_double(s, index, static_cast<double>(u));
      break;
    }
    case Json::value_t::number_float:
      rc = sqlite3_bind_double(s, index, v.get<double>());
      break;
    case Json::value_t::string: {
      const auto& t = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(s, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    default: {
      // Arrays and objects are stored as their JSON text.
      std::string t = v.dump(-1, ' ', false, Json::error_handler_t::replace);
      rc = sqlite3_bind_text64(s, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
  if (rc != SQLITE_OK) throw SqlError{sqlite3_errmsg(db)};
}

// Which value a parameter takes: "$N" and "?N" name the N-th value, any other parameter the
// next one in order. `offset` counts the values used by earlier statements of the text.
std::size_t value_index(sqlite3_stmt* s, int param, std::size_t offset) {
  const char* name = sqlite3_bind_parameter_name(s, param);
  if (name && (name[0] == '$' || name[0] == '?') && name[1]) {
    std::size_t n = 0;
    bool digits = true;
    for (const char* p = name + 1; *p; ++p) {
      if (*p < '0' || *p > '9')
        digits = false;
      else
        n = n * 10 + static_cast<std::size_t>(*p - '0');
    }
    if (digits && n > 0) return offset + n - 1;
  }
  return offset + static_cast<std::size_t>(param) - 1;
}

struct RunResult {
  // The rows of every statement as one JSON array, written as they are read.
  JsonText rows;
  std::int64_t rows_affected = 0;
};

// Runs every statement of the text in turn, binding the page's values. A main-thread try
// (`quick`) runs queries that only read, and declines at the first statement that is not one,
// at any error and when its time is up; `reads_only` declines at the first statement that does
// not only read.
RunResult run_statements(sqlite3* db, const std::string& sql, const Json& values,
                         const std::vector<std::string>& json, bool collect,
                         const MainThreadTry* quick = nullptr, bool reads_only = false) {
  RunResult out;
  if (collect) out.rows.raw('[');
  bool first_row = true;
  const char* tail = sql.c_str();
  const char* end = tail + sql.size();
  std::size_t offset = 0;
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &raw, &next) != SQLITE_OK)
      throw SqlError{sqlite3_errmsg(db)};
    sqlite::Stmt stmt(raw);
    tail = next;
    if (!stmt) continue;  // white space or a comment
    // BEGIN and COMMIT count as read-only too: only statements with columns qualify.
    if ((quick || reads_only) && (!sqlite3_stmt_readonly(raw) || sqlite3_column_count(raw) == 0))
      throw Declined{};

    int params = sqlite3_bind_parameter_count(raw);
    std::size_t used = 0;
    for (int i = 1; i <= params; ++i) {
      std::size_t idx = value_index(raw, i, offset);
      if (idx >= values.size())
        throw SqlError{"statement has a parameter " + std::to_string(i) + " but only " +
                       std::to_string(values.size()) + " values were given"};
      bind_value(db, raw, i, values[idx]);
      used = std::max(used, idx + 1 - offset);
    }
    offset += used;

    auto before = sqlite3_total_changes64(db);
    std::vector<Member> members;
    if (collect) members = members_of(raw, json);
    for (;;) {
      int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw SqlError{sqlite3_errmsg(db)};
      if (quick && quick->over()) throw Declined{};
      if (!collect) continue;
      if (!first_row) out.rows.raw(',');
      out.rows.raw('{');
      first_row = false;
      for (std::size_t m = 0; m < members.size(); ++m) {
        if (m) out.rows.raw(',');
        const auto& member = members[m];
        out.rows.raw(
            std::string_view(reinterpret_cast<const char*>(member.key.data()), member.key.size()));
        if (member.json)
          write_json_value(out.rows, raw, member.column);
        else
          write_value(out.rows, raw, member.column);
      }
      out.rows.raw('}');
    }
    // sqlite3_changes keeps the last DML's count across DDL and selects; count it only when
    // this statement changed something.
    if (sqlite3_total_changes64(db) != before) out.rows_affected += sqlite3_changes64(db);
  }
  if (collect) out.rows.raw(']');
  return out;
}

Json values_of(const Args& a) {
  if (!a.raw().contains("values") || a.raw()["values"].is_null()) return Json::array();
  const Json& v = a.raw()["values"];
  if (!v.is_array()) throw ArgError(a.command(), "values", invalid_type(v, "a sequence"));
  return v;
}

// The columns a select names as holding JSON texts (none when it names none).
std::vector<std::string> json_columns_of(const Args& a) {
  if (!a.raw().contains("json") || a.raw()["json"].is_null()) return {};
  return a.array<std::string>("json", [](const Json& name) {
    if (!name.is_string()) throw std::invalid_argument(invalid_type(name, "a string"));
    return name.get<std::string>();
  });
}

Result<std::shared_ptr<Connection>, std::string> open_connection(const std::string& path) {
  auto c = std::make_shared<Connection>();
  c->path = path;
  std::string err;
  c->db = sqlite::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err);
  if (!c->db) return Err(err);
  sqlite3_busy_timeout(c->db.get(), kBusyTimeoutMs);
  // secure_delete: a hidden memo's old plaintext must not stay behind in free pages.
  if (!sqlite::exec(c->db.get(),
                    "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF; "
                    "PRAGMA secure_delete = ON;",
                    err))
    return Err(err);
  return c;
}

// A read run on the page's second connection while its first is busy; nothing when it must
// wait for the first instead: inside the page's transaction (whose reads see its writes), for
// a statement that does not only read, or when the second cannot be opened or fails (the
// first then reports the failure as it always does).
std::optional<RunResult> read_beside(Connection& c, const std::string& sql, const Json& values,
                                     const std::vector<std::string>& json) {
  if (!sqlite3_get_autocommit(c.db.get())) return std::nullopt;
  std::lock_guard lock(c.reader_m);
  if (!c.reader) {
    std::string ignored;
    c.reader = sqlite::open(c.path, SQLITE_OPEN_READONLY, ignored);
    if (!c.reader) return std::nullopt;
    sqlite3_busy_timeout(c.reader.get(), kBusyTimeoutMs);
  }
  try {
    return run_statements(c.reader.get(), sql, values, json, true, nullptr, true);
  } catch (const Declined&) {
  } catch (const SqlError&) {
  }
  return std::nullopt;
}

}  // namespace

void register_sql(Host& host) {
  auto registry = std::make_shared<Registry>();
  auto& s = host.services();

  // The calls other than selects never answer on the main thread, but they take part in the
  // order: a select behind one of them waits for it rather than overtake it there.
  auto in_order = [](const Args&, CallContext&) -> std::optional<Outcome> { return std::nullopt; };
  s.add(
      "plugin:sql|load", Runs::Async,
      [registry](const Args& a, CallContext& ctx) -> Outcome {
        std::string db = a.text("db");
        // Only the active workspace's database may be opened: a page never names an arbitrary
        // file for the host to open or create.
        auto config = workspace::read_config();
        if (!config.active_path)
          return fail_text("No active workspace: refusing to open " + quenlow::quoted(db));
        const std::string& folder = *config.active_path;
        if (auto refused = workspace::workspace_path_error(folder)) return fail_text(*refused);
        if (db != workspace::connection_string(folder))
          return fail_text("Refusing to open " + quenlow::quoted(db) +
                           ": it is not the active workspace's database");
        // A workspace whose migration failed is not used on a half-migrated schema.
        if (auto failure = migrations::failure_of(folder)) return fail_text(*failure);

        // A page holds one workspace at a time; connections it left on another one go.
        registry->drop(ctx.label, nullptr, &db);
        if (auto existing = registry->find(ctx.label, db)) {
          // A reloaded page must not inherit a transaction its previous life left open.
          std::lock_guard lock(existing->m);
          if (!sqlite3_get_autocommit(existing->db.get())) {
            std::string ignored;
            sqlite::exec(existing->db.get(), "ROLLBACK", ignored);
          }
          return done(db);
        }
        auto connection = TRY(open_connection(workspace::db_path(folder).string()));
        registry->put(ctx.label, db, std::move(connection));
        return done(db);
      },
      in_order);

  auto statement = [registry](bool collect) {
    return [registry, collect](const Args& a, CallContext& ctx) -> Outcome {
      std::string db = a.text("db");
      std::string query = a.text("query");
      Json values = values_of(a);
      std::vector<std::string> json = collect ? json_columns_of(a) : std::vector<std::string>{};
      auto conn = registry->find(ctx.label, db);
      if (!conn) return fail_text("database " + db + " not loaded");
      std::unique_lock lock(conn->m, std::try_to_lock);
      try {
        if (!lock.owns_lock() && collect)
          if (auto beside = read_beside(*conn, query, values, json))
            return done(beside->rows.take());
        if (!lock.owns_lock()) lock.lock();
        RunResult r = run_statements(conn->db.get(), query, values, json, collect);
        if (collect) return done(r.rows.take());
        return done(Json::array({r.rows_affected, static_cast<std::int64_t>(
                                                      sqlite3_last_insert_rowid(conn->db.get()))}));
      } catch (const SqlError& e) {
        return fail_text(e.text);
      }
    };
  };
  // A select that only reads and is done in a moment answers from the main thread, where the
  // page's call arrives; any other waits its turn on a runtime thread.
  auto quick_select = [registry](const Args& a, CallContext& ctx) -> std::optional<Outcome> {
    auto conn = registry->find(ctx.label, a.text("db"));
    if (!conn) return std::nullopt;
    std::unique_lock lock(conn->m, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    MainThreadTry quick(conn->db.get());
    try {
      return done(run_statements(conn->db.get(), a.text("query"), values_of(a), json_columns_of(a),
                                 true, &quick)
                      .rows.take());
    } catch (const Declined&) {
    } catch (const SqlError&) {
      // Reported by the usual way, which waits out a busy database first.
    }
    return std::nullopt;
  };
  s.add("plugin:sql|execute", Runs::Async, statement(false), in_order);
  s.add("plugin:sql|select", Runs::Async, statement(true), quick_select);

  s.add(
      "plugin:sql|close", Runs::Async,
      [registry](const Args& a, CallContext& ctx) {
        auto db = a.opt_text("db");
        registry->drop(ctx.label, db ? &*db : nullptr);
        return done(true);
      },
      in_order);
}

}  // namespace quenlow::services
