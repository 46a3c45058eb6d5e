#pragma once
// The shared asynchronous runtime: a fixed set of worker threads for tasks (asynchronous
// commands, server connections) and a growing blocking pool for work that waits on the
// outside world (context capture, provider calls). Created on first use.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace quenlow {

class ThreadPool {
 public:
  // min_threads are started at once and kept; past that, threads are added while every
  // thread is busy (up to max_threads) and leave after idle_ms without work.
  ThreadPool(std::size_t min_threads, std::size_t max_threads, int idle_ms);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);

 private:
  void worker(bool permanent);

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> permanent_;
  std::size_t max_, idle_ = 0, total_ = 0;
  int idle_ms_;
  bool stopping_ = false;
  std::condition_variable drained_;
};

class Runtime {
 public:
  static Runtime& shared();

  void spawn(std::function<void()> task) { tasks_.post(std::move(task)); }
  void spawn_blocking(std::function<void()> job) { blocking_.post(std::move(job)); }

  // Runs f on the blocking pool and hands back its result.
  template <class F>
  auto blocking(F f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto fut = task->get_future();
    blocking_.post([task] { (*task)(); });
    return fut;
  }

 private:
  Runtime();
  ThreadPool tasks_;
  ThreadPool blocking_;
};

}  // namespace quenlow
