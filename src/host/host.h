#pragma once
// The host side of the bridge: the named commands of the modules, the platform services
// ("plugin:{service}|{command}", admitted by the capability list), and the events between the
// host and the pages. Backends hand every call from a page to Host::invoke on the main thread.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/api/platform.h"

namespace quenlow {

class Host;

struct CallContext {
  std::string label;  // the calling window
  Host& host;
};

// A command's outcome: its value, or its error value (a plain text or a {code, message} record).
using Outcome = Result<Json, Json>;
inline Outcome done(Json value = nullptr) { return Outcome(std::move(value)); }
inline Outcome fail_text(std::string text) { return Err(Json(std::move(text))); }
inline Outcome fail_record(const std::string& code, const std::string& message) {
  Json r = Json::object();
  r["code"] = code;
  r["message"] = message;
  return Err(std::move(r));
}

enum class Runs { Main, Async };
using Handler = std::function<Outcome(const Args&, CallContext&)>;
using Reply = std::function<void(bool ok, Json value)>;
// A first try of an asynchronous command on the main thread, for calls that are done in a
// moment: it answers, or declines (nothing) without having changed anything, and the call
// then takes its usual way through the runtime.
using QuickHandler = std::function<std::optional<Outcome>(const Args&, CallContext&)>;

class CommandTable {
 public:
  void add(std::string name, Runs runs, Handler handler, QuickHandler quick = {});
  struct Entry {
    Runs runs;
    Handler handler;
    QuickHandler quick;
  };
  const Entry* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

class Host {
 public:
  using Acl = std::function<bool(const std::string& label, const std::string& command)>;
  Host(platform::Platform& platform, Acl acl);

  platform::Platform& platform() { return platform_; }
  CommandTable& commands() { return commands_; }
  CommandTable& services() { return services_; }

  // One call from a page. Main-thread commands answer before this returns; asynchronous
  // ones answer later from a runtime thread (or at once, when their quick try answers).
  // `reply` may be called from any thread.
  void invoke(const std::string& label, const std::string& cmd, const Json& args, Reply reply);
  // The same, waiting for the answer (tests and tools; never on the main thread for A commands).
  Outcome invoke_sync(const std::string& label, const std::string& cmd, const Json& args);

  // Events. emit() reaches every window and the host's own listeners; emit_to() one window.
  void emit(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);
  int listen(const std::string& event, std::function<void(const Json& payload)> handler);
  void unlisten(int id);

 private:
  void notify_listeners(const std::string& event, const Json& payload);

  platform::Platform& platform_;
  Acl acl_;
  CommandTable commands_;
  CommandTable services_;
  // Calls of commands with a quick try that are on their way through the runtime: while
  // any is, later ones queue behind it rather than overtake it on the main thread.
  std::atomic<int> quick_pending_{0};
  std::mutex listeners_m_;
  std::map<int, std::pair<std::string, std::function<void(const Json&)>>> listeners_;
  int next_listener_ = 1;
};

}  // namespace quenlow
