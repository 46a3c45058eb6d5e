#include "workspace/commands.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "workspace/config.h"
#include "workspace/migrations.h"
#include "workspace/move.h"

namespace fs = std::filesystem;

namespace quenlow::workspace {

void register_commands(Host& host, std::function<void()> on_switch) {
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
    return done(holds_workspace(path));
  });

  // Whether a folder holds nothing at all, so the setup steps can tell a new workspace among
  // the user's files from one in a folder of its own. A folder that cannot be listed answers
  // true: nothing is known to be there.
  c.add("check_folder_empty", Runs::Main, [](const Args& a, CallContext&) {
    std::error_code ec;
    fs::directory_iterator it(a.text("path"), ec);
    return done(ec || it == fs::directory_iterator());
  });

  c.add("remove_known_data_source", Runs::Main, [](const Args& a, CallContext&) {
    std::string path = a.text("path");
    update_config([&](DataSourceConfig& cfg) {
      std::erase(cfg.known_paths, path);
      if (cfg.active_path == path) cfg.active_path.reset();
    });
    return done();
  });

  // Copying the image pool takes as long as the workspace is large: it runs off the main
  // thread, as a switch does.
  c.add("move_data_source", Runs::Async, [](const Args& a, CallContext&) {
    std::string from = a.text("fromFolder");
    std::string to = a.text("toFolder");
    return move_workspace(from, to);
  });

  c.add("get_onboarding_completed", Runs::Main,
        [](const Args&, CallContext&) { return done(read_config().onboarding_completed); });

  c.add("set_onboarding_completed", Runs::Main, [](const Args&, CallContext&) {
    update_config([](DataSourceConfig& cfg) { cfg.onboarding_completed = true; });
    return done();
  });

  c.add("switch_workspace", Runs::Async, [on_switch](const Args& a, CallContext& ctx) -> Outcome {
    std::string path = a.text("path");
    // ensure_migrated refuses a relative path before it touches any file.
    TRY(migrations::ensure_migrated(path));
    set_active_data_source(path);
    if (on_switch) on_switch();
    auto& platform = ctx.host.platform();
    platform.loop().run_on_main([&platform] {
      if (platform.windows().exists("capture")) (void)platform.windows().reload("capture");
    });
    return done();
  });
}

}  // namespace quenlow::workspace
