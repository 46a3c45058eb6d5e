/*
 * Adds the newline first, then writes and flushes under one lock, so callers' lines stay whole.
 */
#include "core/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quenlow::log {
void line(std::string_view text) {
  static std::mutex m;
  std::string out(text);
  out.push_back('\n');
  std::lock_guard lock(m);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}
}  // namespace quenlow::log
