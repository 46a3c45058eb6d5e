// Prints the cost of the image pool: image_put_plain for 1, 8 and 16 MiB as a page's call
// arrives (the JSON text of the number array parsed, the command run), with the peak memory of
// a process that does only that; and corvel-image requests per second for plain and vault
// images. Run: build/bench/images_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "host/host.h"
#include "workspace/config.h"
#include "images/images.h"
#include "platform/headless/headless_platform.h"
#include "vault/vault.h"

using namespace quenlow;
namespace fs = std::filesystem;
using namespace quenlow::bench;

namespace {

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::mt19937_64 gen(n);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// The call's text as the bridge receives it: {"bytes":[…],"ext":"png"}.
std::string call_text(const std::vector<std::uint8_t>& bytes) {
  std::string s = "{\"bytes\":[";
  s.reserve(bytes.size() * 4 + 32);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(bytes[i]);
  }
  s += "],\"ext\":\"png\"}";
  return s;
}

// Runs fn in a child process, so the peak memory it reports is its own.
template <class F>
void in_child(F&& fn) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    fn();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// The pool's own part: hashing, the check of a file already there, the atomic write.
void put_pool_only(std::size_t mib) {
  const auto bytes = random_bytes(mib << 20);
  const long before = peak_rss_kib();
  auto t0 = Clock::now();
  auto r = images::image_put_plain(bytes, "png");
  const double put_ms = ms_since(t0);
  const long after = peak_rss_kib();
  t0 = Clock::now();
  (void)images::image_put_plain(bytes, "png");  // finds the file whole and writes nothing
  const double again_ms = ms_since(t0);
  if (!r) std::printf("image_put_plain failed: %s\n", r.error().message.c_str());
  std::printf(
      "image_put_plain %2zu MiB, pool only:  %7.1f ms (again %6.1f ms), peak %6.1f MiB "
      "(+%.1f MiB over the bytes)\n",
      mib, put_ms, again_ms, after / 1024.0, (after - before) / 1024.0);
}

// The whole call as a page's arrives: the JSON text parsed, the argument read, the command run.
void put_whole_call(std::size_t mib) {
  platform::HeadlessPlatform p;
  Host host(p, nullptr);
  images::register_commands(host);
  const std::string text = call_text(random_bytes(mib << 20));
  const long before = peak_rss_kib();
  auto t0 = Clock::now();
  const Json args = Json::parse(text);
  const double parse_ms = ms_since(t0);
  CallContext ctx{"main", host};
  t0 = Clock::now();
  auto r = host.commands().find("image_put_plain")->handler(Args("image_put_plain", args), ctx);
  const double command_ms = ms_since(t0);
  const long after = peak_rss_kib();
  if (!r.ok()) std::printf("image_put_plain failed: %s\n", r.error().dump().c_str());
  std::printf(
      "image_put_plain %2zu MiB, whole call: parse %7.1f ms + command %6.1f ms, peak %6.1f MiB "
      "(+%.1f MiB over the call's text)\n",
      mib, parse_ms, command_ms, after / 1024.0, (after - before) / 1024.0);
}

void scheme_rate(const char* what, const std::string& uri, std::size_t size) {
  int n = 0;
  auto t0 = Clock::now();
  while (ms_since(t0) < 1000.0) {
    auto r = images::serve(uri);
    if (r.status != 200) {
      std::printf("%s: status %d (%s)\n", what, r.status, r.body.c_str());
      return;
    }
    ++n;
  }
  const double s = ms_since(t0) / 1000.0;
  std::printf("corvel-image %-6s %5zu KiB: %8.0f requests/s (%.1f MiB/s)\n", what, size >> 10,
              n / s, n * static_cast<double>(size) / s / (1 << 20));
}

}  // namespace

int main() {
  const fs::path home = make_temp();
  const fs::path ws = make_temp();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  workspace::init("com.quenlow.bench");
  if (!workspace::write_config({ws.string(), {ws.string()}, true})) return 1;

  for (std::size_t mib : {1, 8, 16}) {
    in_child([&] { put_pool_only(mib); });
    in_child([&] { put_whole_call(mib); });
  }

  if (!vault::init("bench").ok()) return 1;
  for (std::size_t size : {std::size_t{16} << 10, std::size_t{256} << 10, std::size_t{2} << 20}) {
    const auto bytes = random_bytes(size + 1);
    auto plain = images::image_put_plain(bytes, "png");
    auto hidden =
        images::image_put_plain(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), "png");
    if (!plain || !hidden) return 1;
    const std::string h = hidden.value().hash;
    if (!images::image_encrypt_to_vault(h, "png") || !images::image_delete_plain(h, "png"))
      return 1;
    scheme_rate("plain", "corvel-image://" + plain.value().hash + ".png", size);
    scheme_rate("vault", "corvel-image://" + h + ".png", size);
  }
  vault::vault_lock();
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::remove_all(ws, ec);
  return 0;
}
