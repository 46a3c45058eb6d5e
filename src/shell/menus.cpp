/*
 * Builds the application menu and the tray menu and acts on their choices. Each menu is a plain
 * model of ids and texts handed to the platform together with a callback, which gets back the
 * chosen id; an id changed in a model must change in its callback too. The tray's "capture" item
 * can be relabelled later by command.
 */
#include "shell/menus.h"

#include <span>

#include "core/embedded.h"
#include "core/text.h"
#include "shell/quick_capture.h"
#include "shell/windows.h"

namespace quenlow {
// Declared in the outer namespace because inside shell it would name a different function.
std::span<const EmbeddedFile> tray_image_files();
}

namespace quenlow::shell {

platform::AppMenu app_menu_model(const std::string& product_name) {
  platform::AppMenu menu;
  menu.title = product_name;
  menu.items = {{"about", "About " + product_name, false},
                {"", "", true},
                {"hide", "Hide " + product_name, false},
                {"", "", true},
                {"quit", "Quit " + product_name, false}};
  return menu;
}

Status<std::string> build_app_menu(Host& host, const platform::AboutInfo& about) {
  auto& p = host.platform();
  // The callback runs after this function has returned, so about is copied; the platform is held
  // by reference and must outlive the menu.
  return p.menu().set(app_menu_model(about.name), [&p, about](const std::string& id) {
    if (id == "about") {
      p.menu().show_about(about);
    } else if (id == "hide") {
      // A window that fails to hide does not keep the others from being hidden.
      for (const auto& label : p.windows().labels()) (void)p.windows().hide(label);
    } else if (id == "quit") {
      p.loop().exit(0);
    }
  });
}

std::vector<platform::TrayItem> tray_items() {
  return {{"capture", "Capture"}, {"show_window", "Show Window"}, {"quit", "Quit"}};
}

std::string tray_image(bool not_production) {
  std::string_view want = not_production ? "tray-dev.png" : "tray.png";
  for (const auto& f : tray_image_files())
    if (f.key == want) return std::string(reinterpret_cast<const char*>(f.data), f.size);
  // The empty result fails is_png, so build_tray stops the program.
  return {};
}

bool is_png(std::string_view bytes) {
  // 33 bytes are the 8-byte signature plus a whole IHDR chunk: 4 length, 4 type, 13 data, 4
  // checksum. The explicit lengths matter: the chunk length starts with a zero byte, which would
  // otherwise end the literal.
  return bytes.size() >= 33 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
         bytes.substr(8, 4) == std::string_view("\0\0\0\x0d", 4) && bytes.substr(12, 4) == "IHDR";
}

Status<std::string> build_tray(Host& host, bool not_production) {
  platform::TraySpec spec;
  spec.id = std::string(kTrayId);
  spec.png = tray_image(not_production);
  if (!is_png(spec.png)) stop_program("tray icon must be a valid PNG");
  spec.items = tray_items();
  return host.platform().tray().create(spec, [&host](const std::string& id) {
    if (id == "capture")
      trigger_capture(host);
    else if (id == "show_window")
      show_main_window(host);
    else if (id == "quit")
      host.platform().loop().exit(0);
  });
}

// Missing or blank keys give the bare label; " Ctrl+K " gives "Capture  (Ctrl+K)".
std::string capture_item_text(const std::optional<std::string>& keys) {
  if (!keys) return "Capture";
  std::string text = text::lossy_utf8(*keys);
  std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return "Capture";
  return "Capture  (" + std::string(trimmed) + ")";
}

void register_menu_commands(Host& host) {
  host.commands().add("set_capture_menu_shortcut", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string text = capture_item_text(a.opt_text("keys"));
    auto& p = ctx.host.platform();
    if (!p.loop().is_main_thread()) {
      // Off the main thread the answer goes out before the text is set, so a failure there is not
      // reported. text is captured by copy because the command has returned by then.
      p.loop().post_to_main([&p, text] { (void)p.tray().set_item_text("capture", text); });
      return done();
    }
    auto set = p.tray().set_item_text("capture", text);
    if (!set.ok()) return fail_text(set.error());
    return done();
  });
}

}  // namespace quenlow::shell
