#include "core/memory.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quenlow::memory {

namespace {

using Clock = std::chrono::steady_clock;

class Releaser {
 public:
  void request(std::chrono::milliseconds quiet) {
    std::lock_guard lock(m_);
    const auto now = Clock::now();
    if (!pending_) latest_ = now + quiet * 5;
    // Each request moves the moment on, but a page that never stops asking (a poll) must
    // not keep it off for ever.
    due_ = std::min(now + quiet, latest_);
    pending_ = true;
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    cv_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return pending_; });
      while (Clock::now() < due_) cv_.wait_until(lock, due_);
      pending_ = false;
      lock.unlock();
      malloc_trim(0);
      lock.lock();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  Clock::time_point due_, latest_;
  bool pending_ = false;
  bool started_ = false;
};

}  // namespace

void limit_arenas(int count) { mallopt(M_ARENA_MAX, count); }

void release_when_quiet(std::chrono::milliseconds quiet) {
  // Leaked on purpose, as the shared runtime: its thread may still wait at exit.
  static Releaser* releaser = new Releaser();
  releaser->request(quiet);
}

}  // namespace quenlow::memory
