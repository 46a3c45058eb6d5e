// Prints the cost of bringing an empty workspace folder to the current schema, and the
// SQL bridge's in-process latency per statement (a one-row select through the host's
// dispatcher, as a page's call arrives) as p50 and p95; then the move of a large workspace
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

using namespace quenlow;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path make_temp() {
  std::string tmpl = (fs::temp_directory_path() / "quenlow-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::exit(1);
  return tmpl;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
  fs::path root = make_temp();
  ::setenv("HOME", root.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  workspace::init("com.quenlow.bench");

  std::vector<double> migrate_ms;
  for (int i = 0; i < 15; ++i) {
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
      "ensure_migrated (empty folder, 16 migrations): p50 %.2f ms, p95 %.2f ms (%zu runs)\n",
      percentile(migrate_ms, 0.5), percentile(migrate_ms, 0.95), migrate_ms.size());

  const std::string folder = (root / "ws0").string();
  workspace::set_active_data_source(folder);
  const std::string db = workspace::connection_string(folder);

  platform::HeadlessPlatform platform;
  Host host(platform, [](const std::string&, const std::string&) { return true; });
  services::register_sql(host);
  std::promise<void> ready;
  std::thread loop([&] { platform.loop().run([&] { ready.set_value(); }); });
  ready.get_future().wait();

  auto call = [&](const char* cmd, Json args) {
    auto out = host.invoke_sync("main", cmd, args);
    if (!out.ok()) {
      std::fprintf(stderr, "%s failed: %s\n", cmd, out.error().dump().c_str());
      std::exit(1);
    }
    return out.value();
  };
  call("plugin:sql|load", {{"db", db}});
  call("plugin:sql|execute", {{"db", db},
                              {"query", "INSERT INTO node (id, name, note) VALUES (?, ?, ?)"},
                              {"values", {"n1", "A memo", "Its note"}}});

  const Json select = {{"db", db},
                       {"query", "SELECT id, name, note, created_at FROM node WHERE id = ?"},
                       {"values", {"n1"}}};
  for (int i = 0; i < 200; ++i) call("plugin:sql|select", select);  // warm-up
  std::vector<double> us;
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
  const std::size_t mb = mb_env ? std::strtoul(mb_env, nullptr, 10) : 600;
  const fs::path big = root / "big", moved = root / "moved";
  fs::create_directories(big);
  fs::create_directories(moved);
  {
    std::string chunk(1 << 20, 'd');
    FILE* f = std::fopen((big / "quenlow.db").c_str(), "wb");
    for (std::size_t i = 0; i < mb * 2 / 3; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    const std::size_t images = (mb - mb * 2 / 3) * 2;
    chunk.resize(512 * 1024);
    for (std::size_t i = 0; i < images; ++i) {
      char name[80];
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
  std::atomic<bool> moving{true};
  auto t0 = Clock::now();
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
    platform.loop().run_on_main([&] { done.set_value(); });
    done.get_future().wait();
    worst_ms =
        std::max(worst_ms, std::chrono::duration<double, std::milli>(Clock::now() - c0).count());
    ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto out = move.get();
  const double move_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!out.ok()) {
    std::fprintf(stderr, "move failed: %s\n", out.error().dump().c_str());
    return 1;
  }
  std::printf(
      "move_data_source (%zu MB, database and images): %.0f ms; main thread waited at most %.1f ms "
      "(%zu calls during the move)\n",
      mb, move_ms, worst_ms, answered);

  platform.loop().exit(0);
  loop.join();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
