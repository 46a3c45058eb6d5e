// The desktop bridge as the interface meets it: the GTK platform with a real WebKitGTK page
// under an X server and a session bus of this benchmark's own, the real dispatcher, the SQL
// service and the workspace commands on a real SQLite file. The page (gtk-bridge-page.ts,
// bundled with the interface modules it imports) times, through ui/src/ipc:
//   - one-row select round trips (p50, p99 of each call; the mean of a batch),
//   - a 20k-row answer of the memo table (~6 MB of JSON) to a JS value,
//   - the whole memo list's one read, to the answer in the page and then to its records,
//   - the vector matrix of 10k memos x 1,536 dimensions (raw rows, then the service's load).
// The host side of the same statements is timed in process for comparison. Figures only.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/json_text.h"
#include "host/host.h"
#include "platform/gtk/gtk_platform.h"
#include "support/desktop.h"
#include "vault/crypto.h"
#include "workspace/commands.h"
#include "workspace/config.h"
#include "workspace/migrations.h"
#include "workspace/sql.h"

using namespace quenlow;
namespace fs = std::filesystem;

namespace {

constexpr int kMemos = 20'000;
constexpr int kVectors = 10'000;
constexpr int kDimensions = 1536;
constexpr const char* kEmbedder = "openai/text-embedding-3-small/v1";
constexpr int kWarmup = 300;
constexpr int kCalls = 2000;
constexpr const char* kOneRow = "SELECT id, name FROM node WHERE id = ?";
constexpr const char* kBig =
    "SELECT id, name, note, url, search_terms, hidden, created_at, updated_at FROM node "
    "ORDER BY rowid LIMIT ?";

const char* const kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge bench</title></head>
<body><script type="module" src="/page.js"></script></body></html>)HTML";

bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "fill failed: %s\n", err ? err : "?");
  sqlite3_free(err);
  return false;
}

// Memos of about 300 bytes of JSON each; vectors of the first kVectors of them.
bool fill(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  bool ok = exec(db, "BEGIN");
  sqlite3_stmt* memo = nullptr;
  sqlite3_stmt* vec = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(
           db, "INSERT INTO node (id, name, note, url, search_terms) VALUES (?, ?, ?, ?, ?)", -1,
           &memo, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(
           db,
           "INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) "
           "VALUES (?, ?, ?, ?)",
           -1, &vec, nullptr) == SQLITE_OK;
  std::vector<float> v(kDimensions);
  for (int i = 0; ok && i < kMemos; ++i) {
    std::string id = "memo-" + std::to_string(i);
    std::string name = "Memo " + std::to_string(i) + " about caf\xC3\xA9 and tea";
    std::string note = "A note about memo " + std::to_string(i) +
                       ", with a line\nbreak, \"quotes\" and a few more words to read.";
    sqlite3_bind_text(memo, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(memo, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(memo, 3, note.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(memo, 4, "https://example.com/a/path", -1, SQLITE_STATIC);
    sqlite3_bind_text(memo, 5, "[\"alpha\",\"beta\"]", -1, SQLITE_STATIC);
    ok = sqlite3_step(memo) == SQLITE_DONE;
    sqlite3_reset(memo);
    if (!ok || i >= kVectors) continue;
    double sum = 0;
    for (int d = 0; d < kDimensions; ++d) {
      v[d] = static_cast<float>(std::sin((i + 1) * 0.37 + d * 0.11));
      sum += v[d] * v[d];
    }
    for (auto& x : v) x = static_cast<float>(x / std::sqrt(sum));
    std::string b64 = vault::crypto::base64_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * 4));
    sqlite3_bind_text(vec, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(vec, 2, kEmbedder, -1, SQLITE_STATIC);
    sqlite3_bind_int(vec, 3, kDimensions);
    sqlite3_bind_text(vec, 4, b64.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(vec) == SQLITE_DONE;
    sqlite3_reset(vec);
  }
  sqlite3_finalize(memo);
  sqlite3_finalize(vec);
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The host's own part of a statement: dispatcher, SQLite and the reply text a bridge sends,
// from the main thread as a page's call arrives (median of `runs`).
double host_ms(platform::GtkPlatform& gtk, Host& host, const Json& args, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    std::promise<std::size_t> answered;
    auto t0 = bench::Clock::now();
    gtk.loop().post_to_main([&] {
      host.invoke("main", "plugin:sql|select", args, [&](bool ok, Json value) {
        answered.set_value(ok ? reply_text(ok, value).size() : 0);
      });
    });
    if (answered.get_future().get() == 0) return -1;
    ms.push_back(bench::ms_since(t0));
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

std::string figures(const Json& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "p50 %.0f ms, min %.0f ms, max %.0f ms (%d runs)",
                s.value("p50", 0.0), s.value("min", 0.0), s.value("max", 0.0), s.value("n", 0));
  return buf;
}

}  // namespace

int main() {
  // A display and a bus of our own, whatever the caller's session has.
  ::unsetenv("DISPLAY");
  if (!test::ensure_display("1024x768x24") || !test::ensure_session_bus(true)) {
    std::fprintf(stderr, "no X server or session bus could be started\n");
    return 1;
  }
  fs::path root = bench::make_temp();
  const std::string identifier = "com.quenlow.bench.bridge" + std::to_string(getpid());
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  workspace::init(identifier);
  const fs::path ws = root / "Notes";
  fs::create_directories(ws);
  if (!migrations::ensure_migrated(ws).ok() ||
      !workspace::write_config({ws.string(), {ws.string()}, true}) ||
      !fill(workspace::db_path(ws.string()))) {
    std::fprintf(stderr, "the workspace could not be prepared\n");
    return 1;
  }
  const fs::path script = root / "page.js";
  const std::string build =
      std::string("node \"" QUENLOW_SOURCE_DIR "/bench/bridge/gtk-bridge-page.build.mjs\" \"") +
      script.string() + "\"";
  auto page_js = std::system(build.c_str()) == 0 ? read_file(script) : std::nullopt;
  if (!page_js) {
    std::fprintf(stderr, "the page script could not be built (ui/node_modules?)\n");
    return 1;
  }

  platform::GtkPlatform gtk(identifier, platform::GtkOptions{false, false});
  Host host(gtk, [](const std::string&, const std::string&) { return true; });
  services::register_sql(host);
  workspace::register_commands(host);
  std::mutex m;
  std::condition_variable cv;
  std::optional<Json> report;
  // When each one-row select reached the host: the page sends the next call as soon as the
  // last one is answered, so the gaps are its round trips, on the host's fine clock.
  std::vector<bench::Clock::time_point> arrivals, empty_arrivals;
  {
    // A call meets the quick try first, when there is one, and the handler only if it declines
    // (the one-row calls come one at a time, so a flag tells the two apart).
    auto select = *host.services().find("plugin:sql|select");
    auto stamped = std::make_shared<bool>(false);
    auto stamp = [&arrivals, &m, stamped](const Args& a, bool by_quick) {
      if (a.raw().value("query", "") != kOneRow) return;
      std::lock_guard lock(m);
      if (!*stamped) arrivals.push_back(bench::Clock::now());
      *stamped = by_quick;
    };
    QuickHandler quick;
    if (select.quick)
      quick = [select, stamp](const Args& a, CallContext& ctx) -> std::optional<Outcome> {
        stamp(a, true);
        auto out = select.quick(a, ctx);
        if (out) stamp(a, false);
        return out;
      };
    host.services().add(
        "plugin:sql|select", select.runs,
        [select, stamp](const Args& a, CallContext& ctx) -> Outcome {
          stamp(a, false);
          return select.handler(a, ctx);
        },
        quick);
  }
  host.commands().add("bench_setup", Runs::Main, [](const Args&, CallContext&) -> Outcome {
    return done(Json{{"calls", kCalls},
                     {"warmup", kWarmup},
                     {"oneRowQuery", kOneRow},
                     {"oneRowId", "memo-7"},
                     {"bigQuery", kBig},
                     {"bigRows", kMemos},
                     {"bigRuns", 7},
                     {"embedderId", kEmbedder},
                     {"matrixRuns", 3}});
  });
  // A JSON string of `bytes` ASCII letters, written once: what carrying text alone costs.
  host.commands().add("bench_text", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    JsonText t;
    t.string(std::string(a.raw().value("bytes", std::size_t{0}), 'x'));
    return done(t.take());
  });
  // The floor under the SQL service: a main-thread command that answers null.
  host.commands().add("bench_empty", Runs::Main, [&](const Args&, CallContext&) -> Outcome {
    std::lock_guard lock(m);
    empty_arrivals.push_back(bench::Clock::now());
    return done();
  });
  host.commands().add("bench_report", Runs::Main, [&](const Args& a, CallContext&) -> Outcome {
    std::lock_guard lock(m);
    report = a.any("value");
    cv.notify_all();
    return done();
  });
  gtk.attach(host, [&](const std::string& path) -> std::optional<platform::Page> {
    if (path == "/index.html") return platform::Page{kPage, "text/html"};
    if (path == "/page.js") return platform::Page{*page_js, "text/javascript"};
    return std::nullopt;
  });
  gtk.windows().set_data_dir((root / "web").string());

  double host_big = -1, host_vectors = -1, host_one = -1;
  std::thread driver([&] {
    {
      std::unique_lock lock(m);
      cv.wait_for(lock, std::chrono::minutes(10), [&] { return report.has_value(); });
    }
    // The page is done; the host's share of the same statements, in process.
    const std::string db = workspace::connection_string(ws.string());
    if (report && host.invoke_sync("main", "plugin:sql|load", {{"db", db}}).ok()) {
      host_one = host_ms(gtk, host, {{"db", db}, {"query", kOneRow}, {"values", {"memo-7"}}}, 2001);
      host_big = host_ms(gtk, host, {{"db", db}, {"query", kBig}, {"values", {kMemos}}}, 7);
      host_vectors = host_ms(
          gtk, host,
          {{"db", db},
           {"query",
            "SELECT node_id, dimensions, vector_base64 FROM node_embedding WHERE embedder_id = ?"},
           {"values", {kEmbedder}}},
          3);
    }
    gtk.loop().exit(0);
  });
  gtk.loop().run([&] {
    platform::WindowSpec w;
    w.label = "main";
    w.width = 800;
    w.height = 600;
    (void)gtk.windows().create(w);
  });
  driver.join();

  std::error_code ec;
  fs::remove_all(root, ec);
  if (!report) {
    std::fprintf(stderr, "the page did not report\n");
    return 1;
  }
  const Json& r = *report;
  if (r.contains("error")) {
    std::fprintf(stderr, "the page failed: %s\n", r["error"].dump().c_str());
    return 1;
  }
  auto gaps = [](const std::vector<bench::Clock::time_point>& at) {
    std::vector<double> out;
    for (std::size_t k = kWarmup; k + 1 < at.size() && k + 1 < std::size_t{kWarmup + kCalls}; ++k)
      out.push_back(std::chrono::duration<double, std::milli>(at[k + 1] - at[k]).count());
    return out;
  };
  std::vector<double> trips = gaps(arrivals), empty = gaps(empty_arrivals);
  std::printf("WebKitGTK page: %s\n", r.value("userAgent", "").c_str());
  std::printf(
      "one-row select round trip from the page (%zu calls): p50 %.3f ms, p99 %.3f ms, max %.3f "
      "ms; mean timed in the page %.3f ms; the host's own share (in process) p50 %.3f ms\n",
      trips.size(), percentile(trips, 0.5), percentile(trips, 0.99), percentile(trips, 1.0),
      r.value("oneRowBatchMeanMs", 0.0), host_one);
  std::printf(
      "a main-thread command answering null, for comparison (%zu calls): p50 %.3f ms, p99 %.3f "
      "ms\n",
      empty.size(), percentile(empty, 0.5), percentile(empty, 0.99));
  for (const auto& t : r["text"])
    std::printf("a %.0f MB ASCII string to a JS value in the page: %s\n", t.value("bytes", 0) / 1e6,
                figures(t).c_str());
  const Json& big = r["big"];
  std::printf(
      "%d-row answer (%.1f MB of JSON) to a JS value in the page: %s; the host's own share %.0f ms,"
      " JSON.parse of it alone in the page p50 %.0f ms\n",
      big.value("rows", 0), big.value("answerBytes", 0) / 1e6, figures(big).c_str(), host_big,
      r["bigParseOnly"].value("p50", 0.0));
  const Json& listing = r["listing"];
  std::printf(
      "the whole memo list (%d memos) to its records in the page: %s; of which its read until the "
      "answer is in the page p50 %.0f ms, the records p50 %.0f ms\n",
      listing.value("memos", 0), figures(listing).c_str(), listing["read"].value("p50", 0.0),
      listing["records"].value("p50", 0.0));
  std::printf(
      "vector rows (%d x %d, Base64 text) to a JS value in the page: %s; the host's own share %.0f "
      "ms,"
      " JSON.parse of it alone in the page p50 %.0f ms\n",
      r["vectorRows"].value("rows", 0), kDimensions, figures(r["vectorRows"]).c_str(), host_vectors,
      r["vectorParseOnly"].value("p50", 0.0));
  std::printf("loadEmbeddingMatrix (%d x %d) through the query layer: %s\n",
              r["matrix"].value("rows", 0), r["matrix"].value("dimensions", 0),
              figures(r["matrix"]).c_str());
  std::printf("(the page's clock steps by %.3f ms; Uint8Array.fromBase64 %s)\n",
              r.value("clockStepMs", 0.0), r.value("fromBase64", false) ? "present" : "absent");
  return 0;
}
