// Prints the cost of putting an image from a page of the real web view (WebKitGTK, under an X
// server): 1, 8 and 16 MiB made in the page and sent with the bridge's byte path, as the note
// editor's paste does, timed by the page from its call to the answer, with the host process's
// peak memory during the call. Run: build/bench/images_desktop_bench (starts Xvfb when there
// is no display).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "host/host.h"
#include "images/images.h"
#include "platform/gtk/gtk_platform.h"
#include "support/desktop.h"
#include "support/gtk_page.h"
#include "workspace/config.h"

using namespace quenlow;
using namespace quenlow::bench;
using namespace std::chrono_literals;

namespace {

const char* const kPageScript = R"JS((async () => {
  const q = window.__QUENLOW__;
  const rows = [];
  try {
    for (const mib of [1, 8, 16]) {
      const bytes = new Uint8Array(mib << 20);
      for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      await q.invoke("bench_before");
      const start = performance.now();
      await q.invokeBytes("image_put_plain", { ext: "png" }, "bytes", bytes);
      const ms = performance.now() - start;
      rows.push(Object.assign({ mib, ms }, await q.invoke("bench_after")));
    }
  } catch (e) {
    rows.push({ error: String(e) });
  }
  await q.invoke("test_report", { value: rows });
})();
)JS";

// VmRSS or VmHWM of this process in MiB.
double status_mib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0)
      return std::stod(line.substr(std::string(key).size() + 1)) / 1024.0;
  return 0;
}

}  // namespace

int main() {
  if (!test::ensure_display("1280x900x24")) return 1;
  const auto home = make_temp();
  const auto ws = make_temp();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  workspace::init("com.quenlow.bench");
  if (!workspace::write_config({ws.string(), {ws.string()}, true})) return 1;

  platform::GtkPlatform gtk("com.quenlow.bench.images" + std::to_string(getpid()),
                            platform::GtkOptions{false, true});
  Host host(gtk, [](const std::string&, const std::string&) { return true; });
  images::register_commands(host);
  double rss_before = 0;
  host.commands().add("bench_before", Runs::Main, [&](const Args&, CallContext&) -> Outcome {
    rss_before = status_mib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts over from here
    return done();
  });
  host.commands().add("bench_after", Runs::Main, [&](const Args&, CallContext&) -> Outcome {
    return done(Json{{"peak", status_mib("VmHWM:")}, {"before", rss_before}});
  });
  const auto rows = test::run_page(gtk, host, kPageScript, home / "web", 300s).value;
  if (!rows) {
    std::printf("the page did not report\n");
    return 1;
  }
  for (const auto& r : *rows) {
    if (r.contains("error")) {
      std::printf("failed: %s\n", r["error"].get<std::string>().c_str());
      continue;
    }
    const double mib = r["mib"].get<double>(), peak = r["peak"].get<double>(),
                 rise = peak - r["before"].get<double>();
    std::printf(
        "image put %2.0f MiB from a WebKitGTK page: %7.1f ms; host peak %.0f MiB, %.0f MiB over "
        "its size before the call (%.1fx the image)\n",
        mib, r["ms"].get<double>(), peak, rise, rise / mib);
  }
  std::filesystem::remove_all(home);
  std::filesystem::remove_all(ws);
  return 0;
}
