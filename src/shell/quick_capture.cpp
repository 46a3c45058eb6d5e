#include "shell/quick_capture.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "shell/setup.h"

namespace quenlow::shell {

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

std::uint64_t HostLink::start_capture() {
  std::lock_guard lock(capture_m_);
  capture_.number += 1;
  capture_.context = nullptr;
  return capture_.number;
}

void HostLink::keep_context(std::uint64_t number, const Json& context) {
  std::lock_guard lock(capture_m_);
  if (capture_.number == number) capture_.context = context;
}

HostLink::Capture HostLink::latest_capture() {
  std::lock_guard lock(capture_m_);
  return capture_;
}

bool HostLink::hold_panel() {
  std::lock_guard lock(capture_m_);
  if (page_ready_) return false;
  held_ = true;
  return true;
}

bool HostLink::panel_page_ready() {
  std::lock_guard lock(capture_m_);
  page_ready_ = true;
  return std::exchange(held_, false);
}

bool HostLink::take_held() {
  std::lock_guard lock(capture_m_);
  return std::exchange(held_, false);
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

namespace {
void show_panel(platform::Platform& p) {
  (void)p.windows().show("capture");
  (void)p.windows().focus("capture");
}
}  // namespace

void load_capture_panel(Host& host) {
  auto& p = host.platform();
  p.loop().run_on_main([&p] {
    if (p.windows().exists("capture")) (void)p.windows().load_page("capture");
  });
}

void trigger_capture(Host& host, std::shared_ptr<HostLink> link) {
  Json front = record_front();
  // Kept before it is sent: a page that starts listening later asks for it (see
  // capture_panel_ready), and one that listens already gets the event.
  std::uint64_t number = link->start_capture();
  // The start event goes first: the panel's page resets before it appears.
  host.emit_to("capture", "capture://start", nullptr);
  auto& p = host.platform();
  p.loop().run_on_main([&host, &p, link] {
    // A capture before the main window's first frame builds the panel first.
    finish_setup(host);
    (void)p.windows().center("capture");
    if (!p.windows().exists("capture")) return;
    if (link->hold_panel()) {
      // An empty panel would come up: it shows when its page says it is ready.
      (void)p.windows().load_page("capture");
      try {
        std::thread([link] {
          std::this_thread::sleep_for(std::chrono::milliseconds(kHeldPanelMs));
          link->with([&link](Host& h) {
            auto& q = h.platform();
            q.loop().run_on_main([&q, link] {
              if (link->take_held()) show_panel(q);
            });
          });
        }).detach();
      } catch (const std::system_error&) {
        stop_program("failed to spawn thread");
      }
      return;
    }
    show_panel(p);
  });
  try {
    std::thread([link = std::move(link), front = std::move(front), number] {
      Json context = grab_context(front);
      link->keep_context(number, context);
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
  // The panel's page, once it listens for the capture events: the capture it shows now, if it
  // is up ({"context": the context, or null while it is read}); null when it is hidden. Events
  // sent before the page listened are lost to it; this answer carries what they said.
  host.commands().add("capture_panel_ready", Runs::Main, [](const Args&, CallContext& ctx) {
    if (ctx.label != "capture") return done();
    auto link = link_for(ctx.host);
    if (link->panel_page_ready()) show_panel(ctx.host.platform());
    if (ctx.host.platform().windows().is_visible("capture") != true) return done();
    auto capture = link->latest_capture();
    if (capture.number == 0) return done();
    Json state = Json::object();
    state["context"] = capture.context;
    return done(state);
  });
}

}  // namespace quenlow::shell
