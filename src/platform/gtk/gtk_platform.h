#pragma once
// The desktop backend of the platform layer: GTK 3 windows, one WebKitGTK web view each,
// the page scheme, the script-message bridge, the GIO opener, the tray (AppIndicator), the
// application menu, notifications (libnotify) and deep links (GApplication's open). One file
// of this folder per role.
#include <memory>
#include <string>

#include "platform/api/platform.h"

namespace quenlow::platform {

struct GtkOptions {
  // One running instance per identifier: a second launch activates the first (and exits).
  // Tests turn this off only when they have no session bus of their own.
  bool single_instance = true;
  // Copies the pages' console messages to standard output (diagnostics of tests and
  // development builds only: pages may log what the user wrote).
  bool console_to_stdout = false;
};

class GtkPlatform : public Platform {
 public:
  GtkPlatform(const std::string& identifier, GtkOptions options);
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  const char* backend() const override { return "gtk"; }
  void attach(Host& host, AssetLookup assets) override;

  MainLoop& loop() override;
  Windows& windows() override;
  Schemes& schemes() override;
  Tray& tray() override;
  Menu& menu() override;
  Notifications& notifications() override;
  Dialogs& dialogs() override;
  Opener& opener() override;
  DeepLinks& deep_links() override;
  Introspection& introspection() override;
  GlobalShortcuts& global_shortcuts() override;

  // The window manager's close request for a window (what its close button sends); main
  // thread. Tests use it to reach the close handler the way a user would.
  void request_close(const std::string& label);
  // The D-Bus name and object path the application is registered under (empty when it
  // runs without single-instance registration).
  std::string application_id() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The platform of the desktop application. `identifier` is the application identifier
// ("com.quenlow.app"); the GtkApplication id is derived from it.
std::unique_ptr<Platform> make_gtk_platform(const std::string& identifier, GtkOptions options = {});

}  // namespace quenlow::platform
