#include "shell/modules.h"

#include "capture/context.h"
#include "core/log.h"
#include "core/files.h"
#include "workspace/commands.h"
#include "workspace/config.h"
#include "shell/app_commands.h"
#include "exports/exports.h"
#include "file_refs/file_refs.h"
#include "images/images.h"
#include "mcp/mcp.h"
#include "workspace/migrations.h"
#include "providers/oauth.h"
#include "shell/menus.h"
#include "shell/notifications.h"
#include "shell/quick_capture.h"
#include "platform/services/builtin.h"
#include "platform/services/deep_link.h"
#include "platform/services/global_shortcut.h"
#include "platform/services/notification.h"
#include "platform/services/dialog.h"
#include "workspace/sql.h"
#include "secrets/secrets.h"
#include "update/commands.h"
#include "vault/vault.h"

namespace quenlow::shell {

StartupModules prepare_modules(const std::string& identifier, bool memory_keychain) {
  StartupModules m;
  workspace::init(identifier);
  // The keychain item is named after the application identifier.
  secrets::init(identifier);
  secrets::set_backend(
      memory_keychain ? secrets::make_memory_backend(std::make_shared<secrets::MemoryKeychain>())
                      : secrets::make_secret_service_backend());
  // Configuration and database files of older builds, then the active workspace's schema,
  // all before any window exists.
  workspace::adopt_legacy_config();
  m.active_workspace = workspace::adopt_legacy_database();
  if (m.active_workspace) {
    auto active = workspace::read_config().active_path;
    if (active) {
      auto migrated = migrations::ensure_migrated(*active);
      if (!migrated.ok())
        log::line("[migrations] failed to migrate active workspace: " + migrated.error());
    }
  }
  m.web_data_dir = (workspace::app_data_dir() / "webview").string();
  return m;
}

void register_modules(Host& host, const Config& config, const StartupModules& modules) {
  (void)modules;
  // Platform services (the opener and process control are among the built-in ones).
  services::register_builtin(host, {config.product_name, config.version, config.identifier});
  services::register_deep_link(
      host, config.deep_link_options["desktop"].value("schemes", std::vector<std::string>{}));
  services::register_notification(host);
  services::register_global_shortcut(host);
  services::register_dialog(host);
  services::register_sql(host);
  // The image scheme, for both windows' pages.
  host.platform().schemes().add("corvel-image", images::serve);
  // The program's own commands.
  register_app_commands(host);
  register_capture_commands(host);
  capture::register_commands(host);
  // The quick capture reads the window that was in front when it was asked for.
  set_context_grab(
      [](const Json& front) {
        capture::GrabOptions options;
        if (front.is_object())
          options.front = capture::FrontWindow{front.value("id", 0ul), front.value("pid", 0l)};
        return capture::grab_context(options);
      },
      []() -> Json {
        auto w = capture::active_window();
        if (!w) return nullptr;
        return Json{{"id", w->id}, {"pid", w->pid}};
      });
  register_menu_commands(host);
  register_notification_commands(host);
  // Switching the workspace locks the vault: its key belongs to the old workspace.
  workspace::register_commands(host, [] { vault::vault_lock(); });
  vault::register_commands(host);
  secrets::register_commands(host);
  providers::register_commands(host);
  mcp::register_commands(host);
  images::register_commands(host);
  file_refs::register_commands(host);
  exports::register_commands(host);
  {
    const Json& o = config.updater_options;
    std::string endpoint;
    if (o.contains("endpoints") && o["endpoints"].is_array() && !o["endpoints"].empty() &&
        o["endpoints"][0].is_string())
      endpoint = o["endpoints"][0].get<std::string>();
    update::register_commands(host, {endpoint, o.value("pubkey", std::string()), config.version,
                                     files::self_executable()});
  }
}

}  // namespace quenlow::shell
