// The graph benchmark page (ui/graph-bench) in the desktop web view, in the main window as the
// application makes it, under an X server of this benchmark's own. Frame intervals of the
// page's drawing loop (median, p95), for three ways the window composites:
//   - "from start": with OpenGL from its creation,
//   - "switched": painted on the processor, then switched by the page (accelerate_window)
//     before the page makes its WebGL context, as the application's views do; with the time
//     of that call (first and second) seen from the page,
//   - "processor": never switched.
// Each run is a process of its own (its own web process); runs alternate. Figures only.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "platform/gtk/gtk_platform.h"
#include "shell/app_commands.h"
#include "shell/assets.h"
#include "shell/config.h"
#include "support/desktop.h"

using namespace quenlow;

namespace {

constexpr const char* kModes[] = {"from start", "switched", "processor"};

// Run in the page instead of the bench's own entry: it waits, switches when asked to, then
// starts the bench and records the intervals of its animation frames.
std::string probe_script(const std::string& mode, const std::string& entry) {
  return "const MODE = " + Json(mode).dump() + ", ENTRY = " + Json(entry).dump() + ";\n" + R"JS(
const q = window.__QUENLOW__;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const report = (value) => q.invoke("bench_report", { value });
(async () => {
  const out = { mode: MODE };
  // The page paints on the processor for a while first, as the application's page does.
  await sleep(1500);
  if (MODE === "switched") {
    let t = performance.now();
    await q.invoke("accelerate_window", {});
    out.switchMs = performance.now() - t;
    t = performance.now();
    await q.invoke("accelerate_window", {});
    out.againMs = performance.now() - t;
  }
  const s = document.createElement("script");
  s.type = "module";
  s.src = ENTRY;
  document.head.append(s);
  const stats = () => document.querySelector(".graph-bench__stats")?.textContent ?? "";
  for (let i = 0; i < 600 && !stats().includes("renderer"); i++) await sleep(100);
  if (!stats().includes("renderer")) throw new Error("the bench did not start");
  await sleep(2000);
  const frames = [];
  let last = null;
  const t0 = performance.now();
  await new Promise((resolve) => {
    const tick = (now) => {
      if (last !== null) frames.push(now - last);
      last = now;
      if (now - t0 < 8000) requestAnimationFrame(tick);
      else resolve();
    };
    requestAnimationFrame(tick);
  });
  out.frames = frames;
  report(out);
})().catch((e) => report({ mode: MODE, error: String(e) }));
)JS";
}

// One run in this process: prints the page's report as one line of JSON.
int run_child(const std::string& mode, int nodes) {
  const std::string identifier = "com.quenlow.bench.graph" + std::to_string(getpid());
  char tmpl[] = "/tmp/quenlow-graph-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  platform::GtkPlatform gtk(identifier, platform::GtkOptions{false, false});
  Host host(gtk, shell::command_allowed);
  shell::register_app_commands(host);
  std::mutex m;
  std::condition_variable cv;
  std::optional<Json> report;
  host.commands().add("bench_report", Runs::Main, [&](const Args& a, CallContext&) -> Outcome {
    std::lock_guard lock(m);
    report = a.any("value");
    cv.notify_all();
    return done();
  });
  shell::AssetStore store(shell::ui_assets());
  auto bench = store.serve("/graph-bench/index.html");
  std::smatch found;
  const std::regex entry_tag(R"re(<script type="module" crossorigin src="([^"]+)"></script>)re");
  if (!bench || !std::regex_search(bench->body, found, entry_tag)) {
    std::fprintf(stderr, "the bench page is not among the assets\n");
    return 1;
  }
  const std::string entry = found[1];
  std::string page =
      std::regex_replace(bench->body, entry_tag, "<script src=\"/bench-probe.js\"></script>");
  const std::string probe = probe_script(mode, entry);
  gtk.attach(host, [&](const std::string& path) -> std::optional<platform::Page> {
    if (path == "/graph-bench/index.html") return platform::Page{page, "text/html"};
    if (path == "/bench-probe.js") return platform::Page{probe, "text/javascript"};
    return store.serve(path);
  });
  gtk.windows().set_data_dir(root + "/web");
  std::thread driver([&] {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::minutes(3), [&] { return report.has_value(); });
    gtk.loop().exit(0);
  });
  gtk.loop().run([&] {
    auto w = shell::build_config(identifier).main_window;
    w.page = "graph-bench/index.html?n=" + std::to_string(nodes);
    w.visible = true;
    w.accelerated = mode == "from start";
    (void)gtk.windows().create(w);
  });
  driver.join();
  std::system(("rm -rf '" + root + "'").c_str());
  std::printf("%s\n", report ? report->dump().c_str() : "{}");
  return report && !report->contains("error") ? 0 : 1;
}

std::optional<Json> run(const std::string& self, const std::string& mode, int nodes) {
  std::string command = "'" + self + "' --run '" + mode + "' " + std::to_string(nodes);
  FILE* out = popen(command.c_str(), "r");
  if (!out) return std::nullopt;
  std::string text;
  char buf[65536];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  pclose(out);
  auto line = text.rfind("{\"");
  if (line == std::string::npos) return std::nullopt;
  try {
    return Json::parse(text.substr(line));
  } catch (...) {
    return std::nullopt;
  }
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run") return run_child(argv[2], std::atoi(argv[3]));
  ::unsetenv("DISPLAY");
  if (!test::ensure_display("1600x1000x24") || !test::ensure_session_bus(true)) {
    std::fprintf(stderr, "no X server or session bus could be started\n");
    return 1;
  }
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  for (int nodes : {1000, 5000}) {
    std::map<std::string, std::vector<double>> medians;
    for (int round = 0; round < rounds; ++round)
      for (const char* mode : kModes) {
        auto r = run(self, mode, nodes);
        if (!r || !r->contains("frames")) {
          std::printf(
              "graph bench, %d memos, %s: no figures%s\n", nodes, mode,
              r && r->contains("error") ? (": " + (*r)["error"].get<std::string>()).c_str() : "");
          continue;
        }
        std::vector<double> frames = (*r)["frames"].get<std::vector<double>>();
        medians[mode].push_back(quantile(frames, 0.5));
        std::printf("graph bench, %d memos, %-10s: frame median %.1f ms, p95 %.1f ms (%zu frames)",
                    nodes, mode, quantile(frames, 0.5), quantile(frames, 0.95), frames.size());
        if (r->contains("switchMs"))
          std::printf("; accelerate_window %.1f ms, again %.1f ms", (*r)["switchMs"].get<double>(),
                      (*r)["againMs"].get<double>());
        std::printf("\n");
        std::fflush(stdout);
      }
    for (const char* mode : kModes)
      if (!medians[mode].empty())
        std::printf("graph bench, %d memos, %-10s: median of the runs' medians %.1f ms\n", nodes,
                    mode, quantile(medians[mode], 0.5));
  }
  return 0;
}
