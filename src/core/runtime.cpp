#include "core/runtime.h"

#include <chrono>

namespace quenlow {

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads, int idle_ms)
    : max_(max_threads < min_threads ? min_threads : max_threads), idle_ms_(idle_ms) {
  std::lock_guard lock(m_);
  for (std::size_t i = 0; i < min_threads; ++i) {
    ++total_;
    permanent_.emplace_back([this] { worker(true); });
  }
}

ThreadPool::~ThreadPool() {
  {
    std::unique_lock lock(m_);
    stopping_ = true;
    cv_.notify_all();
  }
  for (auto& t : permanent_) t.join();
  std::unique_lock lock(m_);
  drained_.wait(lock, [this] { return total_ == 0; });
}

void ThreadPool::post(std::function<void()> job) {
  std::lock_guard lock(m_);
  jobs_.push_back(std::move(job));
  // Idle threads already woken for earlier jobs still count as idle until they run: compare
  // with the jobs waiting, or a burst of posts leaves jobs queued behind long-running ones.
  if (jobs_.size() > idle_ && total_ < max_) {
    ++total_;
    std::thread([this] { worker(false); }).detach();
  } else {
    cv_.notify_one();
  }
}

void ThreadPool::worker(bool permanent) {
  std::unique_lock lock(m_);
  for (;;) {
    ++idle_;
    bool woke = true;
    if (permanent) {
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    } else {
      woke = cv_.wait_for(lock, std::chrono::milliseconds(idle_ms_),
                          [this] { return stopping_ || !jobs_.empty(); });
    }
    --idle_;
    if (jobs_.empty() && (stopping_ || !woke)) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  --total_;
  drained_.notify_all();
}

Runtime& Runtime::shared() {
  // Leaked on purpose: tasks may still be running while static destructors run at exit.
  static Runtime* rt = new Runtime();
  return *rt;
}

Runtime::Runtime()
    : tasks_(std::max(2u, std::thread::hardware_concurrency()),
             std::max(2u, std::thread::hardware_concurrency()), 0),
      blocking_(0, 512, 10000) {}

}  // namespace quenlow
