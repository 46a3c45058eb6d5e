#include "shell/quick_capture.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log.h"

namespace quenlow::app {

namespace {

std::mutex grab_m;
FrontGrab installed_grab;
FrontRecorder installed_recorder;

Json failed_capture(const std::string& message) {
  Json r = Json::object();
  r["kind"] = "error";
  r["message"] = message;
  return r;
}

std::mutex links_m;
std::vector<std::pair<Host*, std::shared_ptr<HostLink>>> links;

}  // namespace

[[noreturn]] void stop_program(const char* message) {
  log::line(message);
  std::fflush(nullptr);
  _exit(101);
}

void set_context_grab(ContextGrab grab) {
  std::lock_guard lock(grab_m);
  installed_grab = grab ? FrontGrab([grab](const Json&) { return grab(); }) : FrontGrab();
  installed_recorder = nullptr;
}

void set_context_grab(FrontGrab grab, FrontRecorder record_front) {
  std::lock_guard lock(grab_m);
  installed_grab = std::move(grab);
  installed_recorder = std::move(record_front);
}

namespace {
Json record_front() {
  FrontRecorder recorder;
  {
    std::lock_guard lock(grab_m);
    recorder = installed_recorder;
  }
  if (!recorder) return nullptr;
  try {
    return recorder();
  } catch (const std::exception&) {
    return nullptr;
  }
}
}  // namespace

Json grab_context(const Json& front) {
  FrontGrab grab;
  {
    std::lock_guard lock(grab_m);
    grab = installed_grab;
  }
  if (!grab) return failed_capture("Context capture is not available in this build");
  try {
    return grab(front);
  } catch (const std::exception& e) {
    return failed_capture(std::string("Context capture failed: ") + e.what());
  }
}

bool HostLink::with(const std::function<void(Host&)>& fn) {
  std::lock_guard lock(m_);
  if (!host_) return false;
  fn(*host_);
  return true;
}

void HostLink::release() {
  std::lock_guard lock(m_);
  host_ = nullptr;
}

std::shared_ptr<HostLink> link_for(Host& host) {
  std::lock_guard lock(links_m);
  for (const auto& [h, l] : links)
    if (h == &host) return l;
  auto link = std::make_shared<HostLink>(&host);
  links.emplace_back(&host, link);
  return link;
}

void release_link(Host& host) {
  std::vector<std::shared_ptr<HostLink>> gone;
  {
    std::lock_guard lock(links_m);
    for (auto it = links.begin(); it != links.end();) {
      if (it->first == &host) {
        gone.push_back(it->second);
        it = links.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the registry's lock: a thread inside HostLink::with may be asking it for a link.
  for (auto& l : gone) l->release();
}

void trigger_capture(Host& host) { trigger_capture(host, link_for(host)); }

void trigger_capture(Host& host, std::shared_ptr<HostLink> link) {
  Json front = record_front();
  // The start event goes first: the panel's page resets before it appears.
  host.emit_to("capture", "capture://start", nullptr);
  auto& p = host.platform();
  p.loop().run_on_main([&p] {
    (void)p.windows().center("capture");
    if (!p.windows().exists("capture")) return;
    (void)p.windows().show("capture");
    (void)p.windows().focus("capture");
  });
  try {
    std::thread([link = std::move(link), front = std::move(front)] {
      Json context = grab_context(front);
      link->with([&context](Host& h) { h.emit_to("capture", "capture://context", context); });
    }).detach();
  } catch (const std::system_error&) {
    stop_program("failed to spawn thread");
  }
}

void register_capture_commands(Host& host) {
  host.commands().add("trigger_capture_command", Runs::Main, [](const Args&, CallContext& ctx) {
    trigger_capture(ctx.host);
    return done();
  });
}

}  // namespace quenlow::app
