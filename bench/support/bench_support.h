#pragma once
// Small helpers the host benchmarks share: a scratch folder, elapsed time, peak memory.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quenlow::bench {

using Clock = std::chrono::steady_clock;

// A new empty folder under the system's temporary folder; the benchmark stops without one.
inline std::filesystem::path make_temp() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quenlow-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::exit(1);
  return tmpl;
}

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The process's peak resident memory so far.
inline long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace quenlow::bench
