// Prints the cost of the vault: vault_unlock with the current Argon2id parameters (time and
// peak memory) and envelope throughput for 1 KiB and 1 MiB. Run: build/bench/vault_bench
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vault/vault.h"

using namespace quenlow::vault;
using Clock = std::chrono::steady_clock;

namespace {

long peak_rss_kib() {
  // On Linux ru_maxrss is a high-water mark in KiB. It doesn't fall when memory is freed, so the
  // difference of two readings is how far the peak rose between them.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <class F>
double mib_per_s(std::size_t size, int rounds, F&& f) {
  // One clock reading spans all rounds, which keeps the timer's own cost out of short calls:
  // 20,000 rounds of 1 KiB count as about 19.5 MiB.
  const auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) f();
  const double s = ms_since(t0) / 1000.0;
  return static_cast<double>(size) * rounds / (1024.0 * 1024.0) / s;
}

}  // namespace

int main() {
  // Read before init, so memory that init touches counts in the growth printed below as well as
  // that of the unlocks.
  const long rss_before = peak_rss_kib();
  auto material = init("correct horse battery staple");
  if (!material) {
    std::fprintf(stderr, "vault_init failed: %s\n", material.error().message.c_str());
    return 1;
  }
  const VaultMaterial& m = material.value();
  std::printf("parameters: %s\n", m.kdf_params.c_str());

  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    // Locking first makes each timed unlock start from a locked vault. The last pass leaves it
    // unlocked, which require_unlocked below depends on.
    vault_lock();
    const auto t0 = Clock::now();
    auto r = unlock("correct horse battery staple", m.kdf_salt, m.kdf_params, m.wrapped_mek);
    times.push_back(ms_since(t0));
    if (!r) {
      std::fprintf(stderr, "vault_unlock failed: %s\n", r.error().message.c_str());
      return 1;
    }
  }
  // With five sorted times, index 2 is the median. A change to the number of runs must change that
  // index and the printed text.
  std::sort(times.begin(), times.end());
  std::printf("vault_unlock: median %.1f ms, min %.1f ms, max %.1f ms (5 runs)\n", times[2],
              times.front(), times.back());
  std::printf("peak memory: %.1f MiB above start (%.1f MiB total)\n",
              (peak_rss_kib() - rss_before) / 1024.0, peak_rss_kib() / 1024.0);

  const Key key = require_unlocked().value();
  for (std::size_t size : {std::size_t{1024}, std::size_t{1024 * 1024}}) {
    // Small inputs get more rounds so that their total is long enough to time: about 19.5 MiB at 1
    // KiB, 200 MiB at 1 MiB.
    const int rounds = size == 1024 ? 20000 : 200;
    std::vector<std::uint8_t> data(size, 0x5a);
    const auto env = encrypt_bytes_with(key, data, kImageLabel).value();
    const std::string text(size, 'x');
    const auto text_env = encrypt(text).value();
    const double seal =
        mib_per_s(size, rounds, [&] { (void)encrypt_bytes_with(key, data, kImageLabel); });
    const double open =
        mib_per_s(size, rounds, [&] { (void)decrypt_bytes_with(key, env, kImageLabel); });
    const double seal_t = mib_per_s(size, rounds, [&] { (void)encrypt(text); });
    const double open_t = mib_per_s(size, rounds, [&] { (void)decrypt(text_env); });
    std::printf(
        "%s: byte envelope seal %.0f MiB/s, open %.0f MiB/s; text envelope seal %.0f MiB/s, open "
        "%.0f MiB/s\n",
        size == 1024 ? "1 KiB" : "1 MiB", seal, open, seal_t, open_t);
  }
  vault_lock();
  return 0;
}
