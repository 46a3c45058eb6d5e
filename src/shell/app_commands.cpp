#include "shell/app_commands.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "core/files.h"
#include "platform/services/builtin.h"
#include "shell/quick_capture.h"
#include "shell/setup.h"
#include "update/flag.h"

namespace quenlow::shell {

namespace {

// The moments of start-up the main window's page marks, in the steady clock's nanoseconds;
// 0 while not marked. Only the first mark of each is kept.
constexpr std::array<std::string_view, 3> kMarks = {"firstFrame", "listHead", "listWhole"};
std::mutex marks_mutex;
std::array<std::int64_t, kMarks.size()> marks{};
// The page's own clock at each mark (milliseconds since its navigation began), when it told it.
std::array<std::optional<double>, kMarks.size()> page_ms{};

}  // namespace

std::optional<std::int64_t> startup_mark_ns(std::string_view name) {
  std::lock_guard lock(marks_mutex);
  for (std::size_t i = 0; i < kMarks.size(); ++i)
    if (kMarks[i] == name && marks[i] != 0) return marks[i];
  return std::nullopt;
}

void reset_startup_marks_for_tests() {
  std::lock_guard lock(marks_mutex);
  marks.fill(0);
  page_ms.fill(std::nullopt);
}

void register_app_commands(Host& host) {
  host.commands().add("updater_enabled", Runs::Main,
                      [](const Args&, CallContext&) { return done(update::enabled()); });

  host.commands().add("open_external_url", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string url = a.text("url");
    // Only addresses a person means to open reach the system opener.
    if (!services::is_openable_url(url))
      return fail_record("open_url", "Could not open the page: unsupported address scheme");
    auto result = ctx.host.platform().opener().open_url(url);
    if (!result.ok()) return fail_record("open_url", "Could not open the page: " + result.error());
    return done();
  });

  // The calling window composites with OpenGL from now on: its page asks before it makes its
  // first WebGL context. Answers once the web view has switched.
  host.commands().add("accelerate_window", Runs::Main, [](const Args&, CallContext& ctx) {
    auto switched = ctx.host.platform().windows().accelerate(ctx.label);
    if (!switched.ok()) return fail_text(switched.error());
    return done();
  });

  // Whether the calling window shows what lies behind it. The capture panel's page draws its
  // own rounded, see-through card only then; without a compositor it fills its window.
  host.commands().add("window_see_through", Runs::Main, [](const Args&, CallContext& ctx) {
    return done(ctx.host.platform().windows().is_see_through(ctx.label).value_or(false));
  });

  // The main window's page marks a moment of its start-up (its first painted frame, the
  // memo list's head and whole list painted), with the page's own clock at that moment. A
  // benchmark that names a file in
  // QUENLOW_STARTUP_MARKS_FILE finds the readings there; nothing else reads them.
  host.commands().add("mark_startup", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string name = a.text("name");
    std::optional<double> at;
    if (const auto& raw = a.raw(); raw.contains("pageMs") && raw["pageMs"].is_number())
      at = raw["pageMs"].get<double>();
    if (ctx.label != "main") return done();
    std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    Json record = Json::object();
    {
      std::lock_guard lock(marks_mutex);
      bool known = false;
      for (std::size_t i = 0; i < kMarks.size(); ++i)
        if (kMarks[i] == name) {
          known = true;
          if (marks[i] != 0) return done();
          marks[i] = now;
          page_ms[i] = at;
        }
      if (!known) return fail_text("unknown start-up mark");
      for (std::size_t i = 0; i < kMarks.size(); ++i)
        if (marks[i] != 0) {
          record[std::string(kMarks[i])] = marks[i];
          if (page_ms[i]) record[std::string(kMarks[i]) + "PageMs"] = *page_ms[i];
        }
    }
    if (const char* file = std::getenv("QUENLOW_STARTUP_MARKS_FILE"); file && *file)
      (void)files::write_atomically(file, record.dump());
    // What the start-up did not need is built once it is over, after this answer.
    Host* host = &ctx.host;
    ctx.host.platform().loop().post_to_main([host, name] { setup_after_mark(*host, name); });
    // The panel's page loads once the main window's memo list is whole: loading it sooner
    // takes this thread and the processor from the list's start-up.
    if (name == "listWhole") load_capture_panel(ctx.host);
    return done();
  });
}

}  // namespace quenlow::shell
