#include "shell/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/files.h"
#include "core/log.h"
#include "shell/assets.h"
#include "shell/modules.h"
#include "shell/setup.h"
#include "shell/windows.h"
#include "update/flag.h"

#ifndef QUENLOW_IDENTIFIER
#define QUENLOW_IDENTIFIER "com.quenlow.app"
#endif

namespace quenlow::shell {

std::string built_identifier() { return QUENLOW_IDENTIFIER; }

Result<std::string, std::string> identifier_argument(const std::vector<std::string>& args) {
  std::string found;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--identifier") {
      if (i + 1 == args.size()) return Err(std::string("--identifier needs a value"));
      found = args[++i];
    } else if (args[i].rfind("--identifier=", 0) == 0) {
      found = args[i].substr(13);
    } else {
      continue;
    }
    const bool plain = !found.empty() && found.front() != '.' &&
                       found.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789.-_") == std::string::npos;
    if (!plain)
      return Err("Invalid identifier \"" + found +
                 "\": use only letters, digits, \".\", \"-\" and \"_\", not starting with \".\"");
  }
  return found;
}

StartupValues startup_values(const std::string& identifier, const std::string& update_key) {
  StartupValues v;
  v.update_enabled = identifier == kProductionIdentifier && !update_key.empty();
  v.not_production = identifier != kProductionIdentifier;
  v.socket_path = "/tmp/" + identifier + ".sock";
  return v;
}

namespace {

struct Context {
  Config config;
  AssetStore assets;
};

[[noreturn]] void fatal(const std::string& message) {
  log::line(message);
  std::exit(101);
}

// The context is built on a thread of its own with an 8 MiB stack, and joined at once.
std::unique_ptr<Context> build_context(const std::string& identifier) {
  struct Job {
    std::string identifier;
    std::unique_ptr<Context> result;
  } job{identifier, nullptr};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    try {
      AssetStore store(ui_assets());
      // The page both windows load must be there and readable.
      const EmbeddedFile* index = store.find("/index.html");
      if (index && decompress(*index))
        j->result = std::make_unique<Context>(Context{build_config(j->identifier), store});
    } catch (...) {
      j->result.reset();
    }
    return nullptr;
  };
  int rc = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.result) {
    log::line("error while building the generated application context");
    std::exit(101);
  }
  return std::move(job.result);
}

}  // namespace

int run_with(platform::Platform& platform, const RunOptions& options) {
  // Read before anything can replace the executable (an installed update restarts from it).
  (void)files::self_executable();
  // The application context: the built-in configuration and the asset store.
  std::string identifier = options.identifier.empty() ? built_identifier() : options.identifier;
  std::unique_ptr<Context> ctx = build_context(identifier);
  const Config& config = ctx->config;

  // Values fixed for the life of the process: whether updates are offered, the control
  // socket's path, whether this is a production build.
  StartupValues values =
      startup_values(config.identifier, config.updater_options.value("pubkey", std::string()));
  update::set_enabled(values.update_enabled);
  SetupRecord setup{values.socket_path, true, values.not_production};

  // Configuration and database files of older builds adopted, then the active workspace
  // migrated, before any window exists.
  StartupModules modules = prepare_modules(config.identifier, options.memory_keychain);
  setup.no_active_workspace = !modules.active_workspace;

  // The host: platform services, the image scheme and every module's commands.
  Host host(platform, command_allowed);
  register_modules(host, config, modules);
  platform.attach(host, [&ctx](const std::string& path) { return ctx->assets.serve(path); });
  if (!modules.web_data_dir.empty()) platform.windows().set_data_dir(modules.web_data_dir);

  // Closing window "main" hides it; the application keeps running.
  platform.windows().on_close_requested([&platform](const std::string& label) {
    if (label != "main") return true;
    (void)platform.windows().hide("main");
    return false;
  });
  // The user activates the application again: bring the main window back.
  platform.loop().on_reopen([&host] { show_main_window(host); });

  if (options.on_host_ready) options.on_host_ready(host);

  // The loop; once it is ready, the main window and then the setup step (capture panel,
  // menu, tray, control socket, deep links).
  int status = platform.loop().run([&] {
    auto created = platform.windows().create(config.main_window);
    if (!created.ok()) fatal("Failed to setup app: " + created.error());
    auto setup_result = run_setup(host, setup);
    if (!setup_result.ok()) fatal("Failed to setup app: " + setup_result.error());
  });
  end_setup(host);
  return status;
}

}  // namespace quenlow::shell
