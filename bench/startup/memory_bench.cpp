// Prints the idle memory of the desktop application as a user runs it (build/quenlow under a
// display and session bus of its own): the proportional set size (PSS) of the host and of each
// process it started (the web processes, the network process) and the total, with no
// workspace and with a workspace of 20,000 memos and 26,000 links open on the list view. Then
// the time from a capture trigger (the control socket) to the first new frame of the capture
// panel, with the main page idle on its list and with the list being scrolled; and, for the
// first trigger after start, to the panel sized by its page around the context card.
// `memory_bench memory` prints the memory figures only.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "process_memory.h"
#include "support/desktop.h"
#include "support/testing.h"
#include "support/x11_panel.h"
#include "workspace/migrations.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using quenlow::bench::Proc;
using quenlow::bench::process_tree;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = 50ms) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(step);
  }
  return pred();
}

long total_kb(const std::vector<Proc>& procs) {
  long t = 0;
  for (const auto& p : procs) t += p.pss_kb;
  return t;
}

std::string role_of(const Proc& p, pid_t host) {
  if (p.pid == host) return "host";
  if (p.name.rfind("WebKitWebProces", 0) == 0) return "web process";
  if (p.name.rfind("WebKitNetworkPr", 0) == 0) return "network process";
  if (p.name.rfind("WebKitGPUProces", 0) == 0) return "GPU process";
  return p.name;  // the sandbox's helpers (bwrap, xdg-dbus-proxy)
}

// Waits until the total has moved by less than 1 MB over eight seconds, and at least 20 s
// after start (at most two minutes).
std::vector<Proc> settled(pid_t host, double& seconds) {
  auto t0 = Clock::now();
  std::vector<long> totals;
  std::vector<Proc> procs;
  while (ms_since(t0) < 120'000) {
    std::this_thread::sleep_for(1s);
    procs = process_tree(host);
    totals.push_back(total_kb(procs));
    if (totals.size() >= 20) {
      auto last = std::vector<long>(totals.end() - 8, totals.end());
      auto [lo, hi] = std::minmax_element(last.begin(), last.end());
      if (*hi - *lo < 1024) break;
    }
  }
  seconds = ms_since(t0) / 1000;
  return procs;
}

// The floor: two bare web views painted on the processor (one shown, one hidden), each with a
// one-line page, in a process of webview_floor_bench's, settled as the application is. 0 when
// it did not start.
long two_view_floor_kb() {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const std::string floor = std::string(QUENLOW_BUILD_DIR) + "/bench/webview_floor_bench";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl(floor.c_str(), floor.c_str(), "--view", "cpu-two", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[256];
  FILE* out = fdopen(fds[0], "r");
  long kb = 0;
  if (pid > 0 && out && std::fgets(buf, sizeof buf, out)) {
    double s = 0;
    kb = total_kb(settled(pid, s));
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (out) std::fclose(out);
  return kb;
}

void print_memory(const char* what, const std::vector<Proc>& procs, pid_t host, double seconds,
                  long floor_kb = 0) {
  std::printf("memory, %s (settled after %.0f s), PSS in MB:\n", what, seconds);
  for (const auto& p : procs)
    std::printf("  %-16s pid %-7d %7.1f\n", role_of(p, host).c_str(), p.pid, p.pss_kb / 1024.0);
  const long total = total_kb(procs);
  std::printf("  %-16s %11s %7.1f", "total", "", total / 1024.0);
  if (floor_kb > 0)
    std::printf("  (two bare views %.1f: %+.1f MB, %.2fx)", floor_kb / 1024.0,
                (total - floor_kb) / 1024.0, static_cast<double>(total) / floor_kb);
  std::printf("\n");
  std::fflush(stdout);
}

// 20,000 memos with notes, addresses, places and three tags each, 26,000 links over two link
// types: the shape of the memo-list benchmark of the interface.
bool seed_workspace(const fs::path& folder, int memos, int links) {
  if (!quenlow::migrations::ensure_migrated(folder).ok()) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open((folder / "quenlow.db").c_str(), &db) != SQLITE_OK) return false;
  const std::string m = std::to_string(memos), l = std::to_string(links);
  const std::string sql =
      "BEGIN;"
      "INSERT INTO tag (id, name, color_hex) WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT "
      "i + 1 FROM k WHERE i < 39) SELECT printf('10000000-0000-4000-8000-%012d', i), 'bench tag ' "
      "|| i, '#6366f1' FROM k;"
      "INSERT INTO edge_type (id, name, color_hex) VALUES ('20000000-0000-4000-8000-000000000000', "
      "'bench about', '#f97316'), ('20000000-0000-4000-8000-000000000001', 'bench cites', "
      "'#10b981');"
      "INSERT INTO node (id, name, note, url, location_label, location_lat, location_lng, date, "
      "search_terms, created_at, updated_at) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + "
      "1 FROM n WHERE i < " +
      m +
      " - 1) SELECT printf('00000000-0000-4000-8000-%012d', i), CASE i "
      "% 4 WHEN 0 THEN 'Café in Zürich ' WHEN 1 THEN 'Project meeting ' WHEN 2 THEN 'Crème brûlée "
      "' ELSE 'Research paper ' END || i, 'A memo body of a few sentences, the size of a typical "
      "captured page summary, number ' || i || '.', CASE WHEN i % 2 = 0 THEN "
      "'https://www.example.com/page/' || i END, CASE WHEN i % 9 = 0 THEN 'Paris' END, CASE WHEN "
      "i % 9 = 0 THEN 48.85 END, CASE WHEN i % 9 = 0 THEN 2.35 END, CASE WHEN i % 3 = 0 THEN "
      "unixepoch() - i * 3600 END, json_array('alpha', 'term ' || i), unixepoch() - i * 90, "
      "unixepoch() - i * 90 FROM n;"
      "INSERT INTO node_tag (node_id, tag_id) SELECT n.id, "
      "printf('10000000-0000-4000-8000-%012d', (CAST(substr(n.id, 25) AS INTEGER) + k.o) % 40) "
      "FROM node n, (SELECT 0 AS o UNION ALL SELECT 13 UNION ALL SELECT 27) k WHERE n.id LIKE "
      "'00000000-0000-4000-8000-%';"
      "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) WITH RECURSIVE e(i) AS "
      "(SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < " +
      l +
      " - 1) SELECT "
      "printf('30000000-0000-4000-8000-%012d', i), printf('00000000-0000-4000-8000-%012d', i % " +
      m + "), printf('00000000-0000-4000-8000-%012d', (i * 7919 + 13 + (i * 7919 + 13) % " + m +
      " / (" + m + " - 1)) % " + m + "), printf('20000000-0000-4000-8000-%012d', i / " + m +
      ") FROM e WHERE (i * 7919 + 13) % " + m + " <> i % " + m +
      ";"
      "COMMIT;";
  char* err = nullptr;
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "seeding failed: %s\n", err ? err : "?");
  sqlite3_free(err);
  sqlite3_close(db);
  return ok;
}

class App {
 public:
  App(const std::string& name, const std::optional<fs::path>& workspace) {
    identifier_ = "com.quenlow.bench." + name + std::to_string(getpid());
    const fs::path data = home_ / "data";
    fs::create_directories(data / identifier_);
    fs::create_directories(home_ / "runtime");
    if (workspace)
      quenlow::test::write_file(data / identifier_ / "config.json",
                                quenlow::Json({{"activePath", workspace->string()},
                                               {"knownPaths", {workspace->string()}},
                                               {"onboardingCompleted", true}})
                                    .dump());
    set_front_track("Harbour Lights");
    // The panel's card without its endless animations, so a frame changes only when the
    // page draws something new.
    fs::create_directories(home_ / "config" / "gtk-3.0");
    quenlow::test::write_file(home_ / "config" / "gtk-3.0" / "settings.ini",
                              "[Settings]\ngtk-enable-animations=false\n");
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("HOME", home_.str().c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/quenlow-automation-fake", 1);
    setenv("QUENLOW_AUTOMATION_SCENARIO", (home_ / "front.json").c_str(), 1);
    socket_ = "/tmp/" + identifier_ + ".sock";
    pid_ = quenlow::test::spawn({QUENLOW_BUILD_DIR "/quenlow", "--identifier", identifier_});
  }
  ~App() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(100ms);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // What is in front at a capture: a music player, read through the automation stand-in at
  // each capture, so the context arrives at once.
  void set_front_track(const std::string& track) {
    quenlow::test::write_file(
        home_ / "front.json",
        quenlow::Json({{"front", {{"name", "Spotify"}, {"bundleIdentifier", "com.spotify.client"}}},
                       {"apps",
                        {{"Spotify",
                          {{"playerState", "playing"},
                           {"currentTrack",
                            {{"name", track}, {"artist", "The Tides"}, {"duration", 245600}}}}}}}})
            .dump());
  }
  const std::string& socket() const { return socket_; }
  bool started() {
    return pid_ > 0 && eventually([&] { return fs::exists(socket_); }, 60s);
  }

 private:
  quenlow::test::TempDir home_;
  std::string identifier_;
  std::string socket_;
  pid_t pid_ = -1;
};

bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

struct Trigger {
  double fresh_ms = -1;  // the first frame the page painted after the trigger
  double card_ms = -1;   // the panel sized by its page around the context card
};

// One capture from the control socket, timed until the panel shows a frame of its page that
// it did not show before the trigger (a panel shown again first shows its last frame), then
// Escape hides it. `seen` holds the frames of the last round, up to its hiding.
std::optional<Trigger> time_trigger(App& app, quenlow::test::X11Panels& screen, int round,
                                    std::set<std::size_t>& seen) {
  // Another track each round: the new card never looks like the last one.
  app.set_front_track("Harbour Lights " + std::to_string(round));
  Trigger t;
  const bool cold = seen.empty();
  auto t0 = Clock::now();
  if (!quenlow::test::send_to_socket(app.socket(), "capture\n")) return std::nullopt;
  unsigned long id = 0;
  bool ok = eventually(
      [&] {
        auto p = screen.panel_of(app.pid());
        if (!p || !p->mapped) return false;
        id = p->id;
        auto f = screen.frame(p->id);
        if (t.fresh_ms < 0 && f && f->painted && !seen.count(f->digest)) t.fresh_ms = ms_since(t0);
        if (cold && t.card_ms < 0 && p->height >= 150 && p->height < 400) t.card_ms = ms_since(t0);
        return t.fresh_ms >= 0 && (!cold || t.card_ms >= 0);
      },
      20s, 1ms);
  seen.clear();
  if (id) {
    std::this_thread::sleep_for(300ms);
    xdotool("windowfocus --sync " + std::to_string(id));
    if (auto f = screen.frame(id)) seen.insert(f->digest);
    xdotool("key --clearmodifiers Escape");
    eventually(
        [&] {
          auto p = screen.panel_of(app.pid());
          if (p && p->mapped)
            if (auto f = screen.frame(p->id)) seen.insert(f->digest);
          return p && !p->mapped;
        },
        10s, 1ms);
  }
  if (!ok) return std::nullopt;
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

void print_triggers(const char* what, const std::vector<Trigger>& rounds) {
  if (rounds.empty()) {
    std::printf("capture panel, %s: the panel did not come up\n", what);
    return;
  }
  std::vector<double> fresh;
  for (const auto& r : rounds) fresh.push_back(r.fresh_ms);
  std::printf(
      "capture panel, %s: trigger to first new frame: median %.0f ms, worst %.0f ms (%zu triggers)",
      what, median(fresh), *std::max_element(fresh.begin(), fresh.end()), fresh.size());
  if (rounds[0].card_ms >= 0)
    std::printf("; first trigger after start: new frame %.0f ms, card %.0f ms", rounds[0].fresh_ms,
                rounds[0].card_ms);
  std::printf("\n");
  std::fflush(stdout);
}

std::vector<Trigger> trigger_rounds(App& app, quenlow::test::X11Panels& screen, int n,
                                    std::set<std::size_t>& seen) {
  std::vector<Trigger> out;
  static int round = 0;
  for (int i = 0; i < n; ++i) {
    if (auto t = time_trigger(app, screen, ++round, seen)) out.push_back(*t);
    std::this_thread::sleep_for(500ms);
  }
  return out;
}

// Keeps the main page at work as a user scrolling its long list does: wheel turns over the
// list (the main window opens at 1280 by 832 in the top left corner) below the place where
// the panel comes up (centred, 200 high), so they never reach the panel.
class Scrolling {
 public:
  Scrolling() {
    xdotool("mousemove 400 780");
    pid_ = quenlow::test::spawn({"sh", "-c",
                                 "while :; do xdotool click --repeat 20 --delay 15 5; xdotool "
                                 "click --repeat 20 --delay 15 4; done"});
  }
  ~Scrolling() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_;
};

}  // namespace

int main(int argc, char** argv) {
  // "memory" prints only the memory figures.
  const bool captures = !(argc > 1 && std::string(argv[1]) == "memory");
  unsetenv("DISPLAY");
  if (!quenlow::test::ensure_display("1600x1000x24") || !quenlow::test::ensure_session_bus(true)) {
    std::fprintf(stderr, "memory_bench: Xvfb or dbus-daemon did not start\n");
    return 2;
  }
  quenlow::test::X11Panels screen;
  if (!screen.open()) return 2;
  const int rounds = 6;
  const long floor_kb = two_view_floor_kb();
  if (floor_kb > 0)
    std::printf("memory, two bare web views (the floor), PSS: %.1f MB\n", floor_kb / 1024.0);

  {
    App app("empty", std::nullopt);
    if (!app.started()) {
      std::printf("memory, no workspace: the application did not start\n");
    } else {
      double s = 0;
      auto procs = settled(app.pid(), s);
      print_memory("no workspace", procs, app.pid(), s, floor_kb);
    }
  }

  quenlow::test::TempDir dir;
  const fs::path workspace = dir / "Notes";
  fs::create_directories(workspace);
  if (!seed_workspace(workspace, 20'000, 26'000)) return 1;
  App app("memos", workspace);
  if (!app.started()) {
    std::printf("memory, 20k memos: the application did not start\n");
    return 1;
  }
  double s = 0;
  auto procs = settled(app.pid(), s);
  print_memory("20k memos, 26k links, list view", procs, app.pid(), s, floor_kb);

  if (!captures) return 0;
  std::set<std::size_t> seen;
  print_triggers("main page idle on its 20k list", trigger_rounds(app, screen, rounds, seen));
  {
    Scrolling busy;
    std::this_thread::sleep_for(1s);
    print_triggers("main page scrolling its 20k list", trigger_rounds(app, screen, rounds, seen));
  }
  procs = process_tree(app.pid());
  print_memory("20k memos after the captures", procs, app.pid(), 0);
  return 0;
}
