#pragma once
// The abstract interface over the window system, one role per header of this folder. Two
// backends implement it: gtk (the real application) and headless (tests and benchmarks).
// Nothing outside src/platform knows which one runs.
#include <functional>
#include <optional>
#include <string>

#include "platform/api/deep_links.h"
#include "platform/api/dialogs.h"
#include "platform/api/global_shortcut.h"
#include "platform/api/introspection.h"
#include "platform/api/main_loop.h"
#include "platform/api/menu.h"
#include "platform/api/notifications.h"
#include "platform/api/opener.h"
#include "platform/api/schemes.h"
#include "platform/api/tray.h"
#include "platform/api/windows.h"

namespace quenlow {
class Host;
}

namespace quenlow::platform {

// One file of the interface, decompressed, as the page scheme serves it.
struct Page {
  std::string body;
  std::string content_type;
};
using AssetLookup = std::function<std::optional<Page>(const std::string& path)>;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual const char* backend() const = 0;  // "gtk" or "headless"

  // Called once before the loop runs: the host that answers the pages' calls and the
  // interface's assets that the page scheme serves.
  virtual void attach(Host& host, AssetLookup assets) = 0;

  // The roles. A new one is a header here, a file in each backend and one line below.
  virtual MainLoop& loop() = 0;
  virtual Windows& windows() = 0;
  virtual Schemes& schemes() = 0;
  virtual Tray& tray() = 0;
  virtual Menu& menu() = 0;
  virtual Notifications& notifications() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Opener& opener() = 0;
  virtual DeepLinks& deep_links() = 0;
  virtual Introspection& introspection() = 0;
  virtual GlobalShortcuts& global_shortcuts() = 0;
};

}  // namespace quenlow::platform
