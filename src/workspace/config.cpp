/*
 * Keeps the workspace record in config.json and derives from a workspace folder the names its
 * database is opened by. Reading goes from the file's bytes through parse to a DataSourceConfig;
 * writing goes through serialize to an atomic replacement of the file. The public readers and
 * writers take one process-wide lock and then call the unlocked helpers, which rely on the caller
 * holding it. init has to come before anything that resolves a path under the application-data
 * folder. The adoption functions carry a config file, a database or an active folder over from the
 * legacy names.
 */
#include "workspace/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/files.h"
#include "core/json_input.h"
#include "core/log.h"
#include "core/quote.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace quenlow::workspace {

namespace {

// Guards id_value alone; the config file has its own lock.
std::mutex id_m;
std::optional<std::string> id_value;

// Read-modify-write of config.json goes through this lock (see update_config).
std::mutex& config_lock() {
  // Built on first use, so it needs no set-up order. The mutex is not recursive: code that already
  // holds it must use read_unlocked and write_unlocked, not the public functions.
  static std::mutex m;
  return m;
}

// _Exit ends the process without running destructors or atexit handlers, so the message has to be
// logged first.
[[noreturn]] void fatal(const char* message) {
  log::line(message);
  std::_Exit(101);
}

// The base of every application-data folder: XDG_DATA_HOME when set to an absolute path,
// else ~/.local/share.
fs::path data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (!home) fatal("HOME environment variable not set");
  return fs::path(home) / ".local" / "share";
}

// A path that cannot be examined counts as absent, and so does a link whose target is gone,
// because exists follows links.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::optional<std::string> read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file sets the fail bit on ss, not on in, so it comes back as an empty string and not
  // as a read failure.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

// The caller holds config_lock. A first start without a file and a file that parse rejects both
// end in the default record, so callers have no error to handle.
DataSourceConfig read_unlocked() {
  auto text = read_whole(config_file());
  if (!text) return {};
  auto parsed = parse(*text);
  return parsed ? *parsed : DataSourceConfig{};
}

// Answers the failure's own text, or nothing when config.json now holds the record. A failed
// write leaves the previous file as it was.
std::optional<std::string> write_unlocked(const DataSourceConfig& config) {
  std::error_code ec;
  // An already existing folder is no error here, so this can run before each write.
  fs::create_directories(app_data_dir(), ec);
  if (ec) {
    log::line("[config] failed to create config directory: " + ec.message());
    return ec.message();
  }
  std::string bytes;
  // An exception from serialize becomes a text like the other failures, so callers have one way to
  // learn that nothing was written.
  try {
    bytes = serialize(config);
  } catch (const std::exception& e) {
    log::line(std::string("[config] failed to serialize config: ") + e.what());
    return std::string(e.what());
  }
  if (auto written = files::write_atomically(config_file(), bytes); !written.ok()) {
    log::line("[config] failed to write config file: " + written.error());
    return written.error();
  }
  return std::nullopt;
}

// Compares the exact text: "/w" and "/w/" count as two folders. New paths go to the end, which
// keeps first-added order.
void add_known(DataSourceConfig& c, const std::string& path) {
  for (const auto& k : c.known_paths)
    if (k == path) return;
  c.known_paths.push_back(path);
}

}  // namespace

void init(std::string identifier) {
  std::lock_guard lock(id_m);
  if (!id_value) id_value = std::move(identifier);
}

// The reference stays valid after the lock is released because init sets the value once and
// nothing changes it later.
const std::string& identifier() {
  std::lock_guard lock(id_m);
  if (!id_value) fatal("workspace::init must be called before any config access");
  return *id_value;
}

fs::path app_data_dir_for(std::string_view id) { return data_home() / std::string(id); }

fs::path app_data_dir() { return app_data_dir_for(identifier()); }

fs::path config_file() { return app_data_dir() / "config.json"; }

Json to_json(const DataSourceConfig& c) {
  Json j = Json::object();
  j["activePath"] = c.active_path ? Json(*c.active_path) : Json(nullptr);
  // Set to an array before the loop, so a record without known paths gives [] and not null.
  j["knownPaths"] = Json::array();
  for (const auto& p : c.known_paths) j["knownPaths"].push_back(p);
  j["onboardingCompleted"] = c.onboarding_completed;
  return j;
}

namespace {
std::string json_text(const std::string& s) {
  // The replace handler turns bytes that are not valid UTF-8 into the replacement character, where
  // the default handler would throw. Such a path therefore reads back from the file changed.
  return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

std::string serialize(const DataSourceConfig& c) {
  std::string out = "{\n  \"activePath\": ";
  out += c.active_path ? json_text(*c.active_path) : "null";
  out += ",\n  \"knownPaths\": ";
  if (c.known_paths.empty()) {
    out += "[]";
  } else {
    out += "[";
    // The separator goes before each item, so no comma trails the last one. For "/a" and "/b" the
    // value is an opening bracket, each path on its own line indented by four spaces, with a comma
    // after "/a" only, then the closing bracket indented by two.
    for (std::size_t i = 0; i < c.known_paths.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      out += json_text(c.known_paths[i]);
    }
    out += "\n  ]";
  }
  out += ",\n  \"onboardingCompleted\": ";
  out += c.onboarding_completed ? "true" : "false";
  out += "\n}";
  return out;
}

// A missing key keeps its default, so an empty object is a valid record. A key of the wrong type
// rejects the whole text, not just that field; null is accepted for activePath alone, where it
// means no active workspace.
std::optional<DataSourceConfig> parse(std::string_view text) {
  // A key given twice at the top level makes the file invalid (the last one must not
  // silently win).
  auto read = json_input::read(text, json_input::TopKeys::unique);
  if (!read.ok() || !read.value().is_object()) return std::nullopt;
  const Json& j = read.value();
  DataSourceConfig c;
  if (auto it = j.find("activePath"); it != j.end()) {
    if (it->is_string())
      c.active_path = it->get<std::string>();
    else if (!it->is_null())
      return std::nullopt;
  }
  if (auto it = j.find("knownPaths"); it != j.end()) {
    if (!it->is_array()) return std::nullopt;
    for (const auto& p : *it) {
      if (!p.is_string()) return std::nullopt;
      c.known_paths.push_back(p.get<std::string>());
    }
  }
  if (auto it = j.find("onboardingCompleted"); it != j.end()) {
    if (!it->is_boolean()) return std::nullopt;
    c.onboarding_completed = it->get<bool>();
  }
  return c;
}

DataSourceConfig read_config() {
  std::lock_guard lock(config_lock());
  return read_unlocked();
}

bool write_config(const DataSourceConfig& config) {
  std::lock_guard lock(config_lock());
  return !write_unlocked(config);
}

// The lock is held while change runs, so change must not call read_config, write_config or another
// function here that takes it. If change throws, nothing is written.
std::optional<std::string> change_config(const std::function<void(DataSourceConfig&)>& change) {
  std::lock_guard lock(config_lock());
  DataSourceConfig c = read_unlocked();
  change(c);
  return write_unlocked(c);
}

bool update_config(const std::function<void(DataSourceConfig&)>& change) {
  // change_config answers an error text or nothing, so an empty answer is success.
  return !change_config(change);
}

// Looks only at the form of the path; the folder need not exist.
std::optional<std::string> workspace_path_error(const std::string& path) {
  if (fs::path(path).is_absolute()) return std::nullopt;
  return "Workspace path must be absolute: " + quenlow::quoted(path);
}

std::string connection_string(const std::string& folder) {
  std::string out = "sqlite:";
  // One pass over the input, so the percent signs it adds are not escaped again: "/a%b?c" becomes
  // "sqlite:/a%25b%3Fc/quenlow.db".
  for (char ch : folder) {
    if (ch == '%')
      out += "%25";
    else if (ch == '?')
      out += "%3F";
    else
      out.push_back(ch);
  }
  out += "/";
  out += kDbFile;
  return out;
}

// No escaping here: this is the plain file path, not the connection string.
fs::path db_path(const std::string& folder) { return fs::path(folder) / std::string(kDbFile); }

namespace {

// "<file>.orphan", or "<file>.orphan-2", "-3", ... when that is taken.
fs::path orphan_name(const fs::path& file) {
  fs::path name = file;
  name += ".orphan";
  for (int n = 2; present(name); ++n) {
    // Starts again from the original name each round, so numbers do not pile up: after ".orphan"
    // comes ".orphan-2", not ".orphan.orphan-2".
    name = file;
    name += ".orphan-" + std::to_string(n);
  }
  return name;
}

}  // namespace

void adopt_legacy_db_file(const fs::path& folder) {
  const std::string legacy(kLegacyDbFile), current(kDbFile);
  // The current file must be absent because a rename would replace it. Once the database has been
  // renamed, further calls stop here.
  if (!present(folder / legacy) || present(folder / current)) return;
  // Log and journal files of the current name without their database belong to no database
  // here: beside the adopted file SQLite would replay them into it. They are kept aside.
  for (std::string_view suffix : kDbSuffixes) {
    if (suffix.empty()) continue;
    fs::path stray = folder / (current + std::string(suffix));
    if (!present(stray)) continue;
    fs::path aside = orphan_name(stray);
    std::error_code ec;
    fs::rename(stray, aside, ec);
    if (ec) {
      log::line("[workspace] failed to move stale db file " + quenlow::quoted(stray.string()) +
                " aside: " + ec.message());
      // Gives up before the legacy files are touched, so they stay together under the old name and
      // a later call can try again.
      return;
    }
  }
  // The legacy database with its own companions, which hold its last committed changes.
  for (std::string_view suffix : kDbSuffixes) {
    fs::path from = folder / (legacy + std::string(suffix));
    fs::path to = folder / (current + std::string(suffix));
    if (!present(from)) continue;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) continue;
    log::line("[workspace] failed to adopt legacy db file " + quenlow::quoted(from.string()) +
              ": " + ec.message());
    if (suffix.empty()) return;  // its companions stay with it
  }
}

// Does not check the path: callers refuse a relative one first. A failed write shows up only in
// the log.
void set_active_data_source(const std::string& path) {
  update_config([&](DataSourceConfig& c) {
    c.active_path = path;
    add_known(c, path);
  });
}

void adopt_legacy_config() {
  const std::string& id = identifier();
  std::string legacy;
  if (id == kProductionIdentifier)
    legacy = "com.corvel.app";
  else if (id == kDevelopmentIdentifier)
    legacy = "com.corvel.app.dev";
  else
    return;

  std::lock_guard lock(config_lock());
  fs::path current = config_file();
  std::error_code ec;
  // Looks at the link itself, so a config.json that is a dangling link still counts as there and
  // is left alone.
  auto st = fs::symlink_status(current, ec);
  if (!ec && st.type() != fs::file_type::not_found) return;  // never replaced by adoption
  fs::path legacy_file = app_data_dir_for(legacy) / "config.json";
  if (!present(legacy_file)) return;

  fs::create_directories(app_data_dir(), ec);
  if (ec) {
    log::line("[config] could not create app-data dir for adoption: " + ec.message());
    return;
  }
  // Written whole or not at all, so a half-copied file never reads as the current one; the
  // legacy file stays where it is.
  auto bytes = read_whole(legacy_file);
  if (!bytes) {
    log::line("[config] failed to adopt config from " + legacy + ": it could not be read");
    return;
  }
  if (auto written = files::write_atomically(current, *bytes); !written.ok())
    log::line("[config] failed to adopt config from " + legacy + ": " + written.error());
  else
    log::line("[config] adopted app data from legacy identifier " + legacy);
}

bool adopt_legacy_database() {
  std::lock_guard lock(config_lock());
  DataSourceConfig c = read_unlocked();
  // An active folder already on record wins, and the file is not rewritten.
  if (c.active_path) return true;
  fs::path dir = app_data_dir();
  // The legacy database name counts too, because migrate_folder renames that file before opening
  // the folder's database.
  if (!present(dir / std::string(kDbFile)) && !present(dir / std::string(kLegacyDbFile)))
    return false;
  std::string path = text::lossy_utf8(dir.string());
  c.active_path = path;
  add_known(c, path);
  write_unlocked(c);
  return true;
}

}  // namespace quenlow::workspace
