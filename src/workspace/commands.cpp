#include "workspace/commands.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "workspace/config.h"
#include "workspace/migrations.h"

namespace fs = std::filesystem;

namespace quenlow::data_source_config {

std::function<void()> on_switch_lock_vault;

namespace {

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

fs::path in_folder(const std::string& folder, std::string_view name, std::string_view suffix = "") {
  return fs::path(folder) / (std::string(name) + std::string(suffix));
}

Outcome move_data_source(const std::string& from, const std::string& to) {
  for (const auto& folder : {from, to})
    if (auto refused = workspace_path_error(folder)) return fail_text(*refused);
  adopt_legacy_db_file(from);
  fs::path source = in_folder(from, kDbFile);
  fs::path target = in_folder(to, kDbFile);
  if (!present(source)) return fail_text("No database found at " + source.string());
  if (present(target) || present(in_folder(to, kLegacyDbFile)))
    return fail_text("A database already exists at " + target.string() +
                     ". Choose an empty folder.");

  // Companions left at the target without their database belong to nothing; SQLite would
  // otherwise apply a stale -wal to the copied file.
  for (std::string_view suffix : kDbSuffixes) {
    if (suffix.empty()) continue;
    std::error_code ignored;
    fs::remove(in_folder(to, kDbFile, suffix), ignored);
  }

  std::vector<fs::path> copied_sources, written_targets;
  for (std::string_view suffix : kDbSuffixes) {
    fs::path src = in_folder(from, kDbFile, suffix);
    if (!suffix.empty() && !present(src)) continue;
    fs::path dst = in_folder(to, kDbFile, suffix);
    std::error_code ec;
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      // Leave nothing behind at the target: a partial copy there would later read as a
      // workspace (or a stale companion of one).
      std::error_code ignored;
      fs::remove(dst, ignored);
      for (const auto& p : written_targets) fs::remove(p, ignored);
      return fail_text("Failed to copy database: " + ec.message());
    }
    copied_sources.push_back(src);
    written_targets.push_back(dst);
  }

  auto unwritten = change_config([&](DataSourceConfig& c) {
    c.active_path = to;
    std::erase(c.known_paths, from);
    if (std::find(c.known_paths.begin(), c.known_paths.end(), to) == c.known_paths.end())
      c.known_paths.push_back(to);
  });
  if (unwritten) {
    // The configuration on disk still names the source: it stays whole and in use, and the
    // copy, which nothing names, goes.
    std::error_code ignored;
    for (const auto& p : written_targets) fs::remove(p, ignored);
    return fail_text("Failed to write config file: " + *unwritten);
  }

  // Only now that config.json names the target may the source go.
  for (const auto& p : copied_sources) {
    std::error_code ignored;
    fs::remove(p, ignored);
  }
  return done();
}

}  // namespace

void register_commands(Host& host) {
  auto& c = host.commands();

  c.add("get_data_source_config", Runs::Main,
        [](const Args&, CallContext&) { return done(to_json(read_config())); });

  c.add("get_db_connection_string", Runs::Main, [](const Args&, CallContext&) {
    auto config = read_config();
    return done(config.active_path ? Json(connection_string(*config.active_path)) : Json(nullptr));
  });

  c.add("set_active_data_source", Runs::Main, [](const Args& a, CallContext&) {
    std::string path = a.text("path");
    if (auto refused = workspace_path_error(path)) return fail_text(*refused);
    set_active_data_source(path);
    return done();
  });

  c.add("check_db_exists_at_path", Runs::Main, [](const Args& a, CallContext&) {
    std::string path = a.text("path");
    return done(present(in_folder(path, kDbFile)) || present(in_folder(path, kLegacyDbFile)));
  });

  c.add("remove_known_data_source", Runs::Main, [](const Args& a, CallContext&) {
    std::string path = a.text("path");
    update_config([&](DataSourceConfig& cfg) {
      std::erase(cfg.known_paths, path);
      if (cfg.active_path == path) cfg.active_path.reset();
    });
    return done();
  });

  c.add("move_data_source", Runs::Main, [](const Args& a, CallContext&) {
    std::string from = a.text("fromFolder");
    std::string to = a.text("toFolder");
    return move_data_source(from, to);
  });

  c.add("get_onboarding_completed", Runs::Main,
        [](const Args&, CallContext&) { return done(read_config().onboarding_completed); });

  c.add("set_onboarding_completed", Runs::Main, [](const Args&, CallContext&) {
    update_config([](DataSourceConfig& cfg) { cfg.onboarding_completed = true; });
    return done();
  });

  c.add("switch_workspace", Runs::Async, [](const Args& a, CallContext& ctx) -> Outcome {
    std::string path = a.text("path");
    // ensure_migrated refuses a relative path before it touches any file.
    TRY(migrations::ensure_migrated(path));
    set_active_data_source(path);
    if (on_switch_lock_vault) on_switch_lock_vault();
    auto& platform = ctx.host.platform();
    platform.loop().run_on_main([&platform] {
      if (platform.windows().exists("capture")) (void)platform.windows().reload("capture");
    });
    return done();
  });
}

}  // namespace quenlow::data_source_config
