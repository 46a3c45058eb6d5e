// Prints the cost of bringing an empty workspace folder to the current schema, and of the last
// migration on a workspace of 20,000 memos; the SQL bridge's in-process latency per statement
// (a one-row select through the host's dispatcher, as a page's call arrives) as p50 and p95;
// then the move of a large workspace
// (its database and image pool, 600 MB unless QUENLOW_BENCH_MOVE_MB says otherwise): how long
// it takes, and how long the main thread keeps a command waiting meanwhile.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "workspace/commands.h"
#include "workspace/config.h"
#include "workspace/migrations.h"
#include "platform/headless/headless_platform.h"
#include "workspace/sql.h"
#include "workspace/sqlite.h"

using namespace quenlow;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path make_temp() {
  // mkdtemp writes the final name over the X's in place, so it needs this writable string and not
  // a temporary's c_str().
  std::string tmpl = (fs::temp_directory_path() / "quenlow-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::exit(1);
  return tmpl;
}

// 20,000 memos with three of 40 tags each and 26,000 links, as the list's benchmarks seed them.
constexpr const char* kLargeWorkspace = R"(
BEGIN;
INSERT INTO tag (id, name, color_hex)
  WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 39)
  SELECT printf('tag-%02d', i), 'bench tag ' || i, '#6366f1' FROM k;
INSERT INTO edge_type (id, name, color_hex) VALUES ('type-0', 'about', '#f97316'), ('type-1', 'cites', '#10b981');
INSERT INTO node (id, name, note, url, search_terms, created_at, updated_at)
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)
  SELECT printf('memo-%05d', i),
         CASE i % 4 WHEN 0 THEN 'Café in Zürich ' WHEN 1 THEN 'Project meeting ' ELSE 'Research paper ' END || i,
         'A memo body of a few sentences, number ' || i || '.',
         CASE WHEN i % 2 = 0 THEN 'https://www.example.com/page/' || i END,
         json_array('alpha', 'term ' || i), unixepoch() - i * 90, unixepoch() - i * 90 FROM n;
INSERT INTO node_tag (node_id, tag_id)
  SELECT n.id, printf('tag-%02d', (CAST(substr(n.id, 6) AS INTEGER) + k.o) % 40)
  FROM node n, (SELECT 0 AS o UNION ALL SELECT 13 UNION ALL SELECT 27) k;
INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id)
  WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < 25999)
  SELECT printf('link-%05d', i), printf('memo-%05d', i % 20000), printf('memo-%05d', (i * 7919 + 13) % 20000),
         printf('type-%d', i / 20000)
  FROM e WHERE (i * 7919 + 13) % 20000 <> i % 20000;
COMMIT;
)";

// Takes a copy, so sorting leaves the caller's order alone, and rounds the rank down without
// interpolating: for 15 values and p 0.95, 0.95 * 14 = 13.3 picks index 13, the second largest.
// `v` must not be empty, and p must lie in 0 to 1.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
  // HOME is pointed at the scratch folder before workspace::init, so that paths derived from it
  // stay out of the user's real home.
  fs::path root = make_temp();
  ::setenv("HOME", root.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  workspace::init("com.quenlow.bench");

  std::vector<double> migrate_ms;
  for (int i = 0; i < 15; ++i) {
    // A folder of its own for each run, since a second call on the same one would find the schema
    // already current. The first, ws0, is used again for the SQL calls below.
    fs::path ws = root / ("ws" + std::to_string(i));
    fs::create_directories(ws);
    auto t0 = Clock::now();
    auto out = migrations::ensure_migrated(ws);
    auto ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!out.ok()) {
      std::fprintf(stderr, "migration failed: %s\n", out.error().c_str());
      return 1;
    }
    migrate_ms.push_back(ms);
  }
  std::printf(
      "ensure_migrated (empty folder, %zu migrations): p50 %.2f ms, p95 %.2f ms (%zu runs)\n",
      migrations::migrations().size(), percentile(migrate_ms, 0.5), percentile(migrate_ms, 0.95),
      migrate_ms.size());

  // The last migration on a workspace of 20,000 memos, 60,000 tag assignments and 26,000 links
  // that had every earlier one: the start-up of the first launch after an update waits for it.
  std::vector<double> last_ms;
  for (int i = 0; i < 5; ++i) {
    fs::path ws = root / ("large" + std::to_string(i));
    fs::create_directories(ws);
    {
      // This scope ends before the timer starts, so the seeding connection is released and its
      // closing is not part of the measured time.
      std::string err;
      auto db = sqlite::open(workspace::db_path(ws.string()).string(),
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err);
      const auto& all = migrations::migrations();
      // The order matters: every migration but the last creates the tables, then the seed fills
      // them, which leaves exactly one migration for the timed call. The && chain stops at the
      // first step that fails.
      bool seeded = db && sqlite::exec(db.get(), "PRAGMA journal_mode = WAL", err) &&
                    migrations::run(db.get(), {all.begin(), all.end() - 1}).ok() &&
                    sqlite::exec(db.get(), kLargeWorkspace, err);
      if (!seeded) {
        std::fprintf(stderr, "seeding failed: %s\n", err.c_str());
        return 1;
      }
    }
    auto t0 = Clock::now();
    auto out = migrations::ensure_migrated(ws);
    last_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!out.ok()) {
      std::fprintf(stderr, "migration failed: %s\n", out.error().c_str());
      return 1;
    }
  }
  // A percentile of 1.0 is the maximum: with five runs, 1.0 * 4 gives index 4, the last after
  // sorting.
  std::printf(
      "ensure_migrated (20000 memos, 26000 links, the last migration): p50 %.2f ms, max %.2f ms "
      "(%zu runs)\n",
      percentile(last_ms, 0.5), percentile(last_ms, 1.0), last_ms.size());

  const std::string folder = (root / "ws0").string();
  workspace::set_active_data_source(folder);
  const std::string db = workspace::connection_string(folder);

  platform::HeadlessPlatform platform;
  Host host(platform, [](const std::string&, const std::string&) { return true; });
  services::register_sql(host);
  // The loop's thread plays the application's main thread. The promise is fulfilled from inside
  // the running loop, so nothing below is sent before it can be served.
  std::promise<void> ready;
  std::thread loop([&] { platform.loop().run([&] { ready.set_value(); }); });
  ready.get_future().wait();

  // A failed command ends the process, so an error can't enter the latencies as a fast answer.
  auto call = [&](const char* cmd, Json args) {
    auto out = host.invoke_sync("main", cmd, args);
    if (!out.ok()) {
      std::fprintf(stderr, "%s failed: %s\n", cmd, out.error().dump().c_str());
      std::exit(1);
    }
    return out.value();
  };
  call("plugin:sql|load", {{"db", db}});
  // The one row that the select below finds by its id.
  call("plugin:sql|execute", {{"db", db},
                              {"query", "INSERT INTO node (id, name, note) VALUES (?, ?, ?)"},
                              {"values", {"n1", "A memo", "Its note"}}});

  const Json select = {{"db", db},
                       {"query", "SELECT id, name, note, created_at FROM node WHERE id = ?"},
                       {"values", {"n1"}}};
  for (int i = 0; i < 200; ++i) call("plugin:sql|select", select);  // warm-up
  std::vector<double> us;
  // Each time includes copying the arguments into `call` and the result out of it, besides the
  // dispatcher and the statement.
  for (int i = 0; i < 5000; ++i) {
    auto t0 = Clock::now();
    call("plugin:sql|select", select);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::printf(
      "plugin:sql|select one row (in process, via dispatcher): p50 %.1f us, p95 %.1f us (%zu "
      "calls)\n",
      percentile(us, 0.5), percentile(us, 0.95), us.size());

  // A workspace of `mb` MB: two thirds database, the rest 512 KiB images in 256 shards.
  const char* mb_env = std::getenv("QUENLOW_BENCH_MOVE_MB");
  // The database share is rounded down and the images take the rest, so the sum stays `mb`: 600
  // gives 400 MiB of database and 200 * 2 = 400 images of half a MiB, while 100 gives 66 MiB and
  // 68 images.
  const std::size_t mb = mb_env ? std::strtoul(mb_env, nullptr, 10) : 600;
  const fs::path big = root / "big", moved = root / "moved";
  fs::create_directories(big);
  fs::create_directories(moved);
  {
    // The database file is filler bytes, not a real SQLite file; only its size and name matter to
    // this setup.
    std::string chunk(1 << 20, 'd');
    FILE* f = std::fopen((big / "quenlow.db").c_str(), "wb");
    for (std::size_t i = 0; i < mb * 2 / 3; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    const std::size_t images = (mb - mb * 2 / 3) * 2;
    chunk.resize(512 * 1024);
    for (std::size_t i = 0; i < images; ++i) {
      char name[80];
      // The shard is the index modulo 256 in hex: image 300 goes to 2c, as 300 - 256 = 44. The
      // file name repeats the shard and adds the whole index padded to 62 digits, 64 in all, so
      // images sharing a shard keep different names.
      std::snprintf(name, sizeof name, "%02zx", i % 256);
      fs::create_directories(big / "images" / name);
      std::snprintf(name, sizeof name, "%02zx/%02zx%062zx.png", i % 256, i % 256, i);
      FILE* img = std::fopen((big / "images" / name).c_str(), "wb");
      std::fwrite(chunk.data(), 1, chunk.size(), img);
      std::fclose(img);
    }
  }
  workspace::set_active_data_source(big.string());
  workspace::register_commands(host);
  // Set before the move starts, so the loop below can't see false until the command has returned.
  std::atomic<bool> moving{true};
  auto t0 = Clock::now();
  // invoke_sync blocks its caller until the answer is there, so the move gets a thread of its own
  // and this one is free to probe the main thread.
  auto move = std::async(std::launch::async, [&] {
    auto out = host.invoke_sync("main", "move_data_source",
                                {{"fromFolder", big.string()}, {"toFolder", moved.string()}});
    moving = false;
    return out;
  });
  double worst_ms = 0;
  std::size_t answered = 0;
  while (moving) {
    auto c0 = Clock::now();
    // Through the main thread, as a page's command arrives.
    std::promise<void> done;
    // The posted task does nothing but fulfil the promise, so the wait is the time it sat in the
    // loop's queue plus the thread switches. Waiting here also keeps `done` alive until the task
    // has used it.
    platform.loop().run_on_main([&] { done.set_value(); });
    done.get_future().wait();
    worst_ms =
        std::max(worst_ms, std::chrono::duration<double, std::milli>(Clock::now() - c0).count());
    ++answered;
    // The pause keeps the probes from loading the main thread themselves. A stall that begins and
    // ends within it goes unseen.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto out = move.get();
  // Read after the last probe and its pause, so the figure can exceed the move itself by a few
  // milliseconds.
  const double move_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!out.ok()) {
    std::fprintf(stderr, "move failed: %s\n", out.error().dump().c_str());
    return 1;
  }
  std::printf(
      "move_data_source (%zu MB, database and images): %.0f ms; main thread waited at most %.1f ms "
      "(%zu calls during the move)\n",
      mb, move_ms, worst_ms, answered);

  // The loop must be told to exit before the join, which would otherwise wait forever for run to
  // return.
  platform.loop().exit(0);
  loop.join();
  // With an error code remove_all reports a failure instead of throwing, so leftover files don't
  // turn a finished run into a failed one.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
