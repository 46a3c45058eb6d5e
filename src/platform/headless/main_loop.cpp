/*
 * Runs the headless main loop: jobs posted from other threads wait in the shared queue, and the
 * thread inside run takes them one at a time. Posting and exiting both signal the condition
 * variable that run sleeps on. Exit sets a flag and a status, which run returns once it sees the
 * flag.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessLoop final : public MainLoop {
 public:
  HeadlessLoop(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  bool is_main_thread() const override;
  void post_to_main(std::function<void()> fn) override;
  int run(std::function<void()> on_ready) override;
  void exit(int status) override;
  void restart() override;
  void on_reopen(std::function<void()> handler) override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

bool HeadlessLoop::is_main_thread() const { return s_.is_main_thread(); }

void HeadlessLoop::post_to_main(std::function<void()> fn) {
  std::lock_guard lock(s_.m);
  s_.queue.push_back(std::move(fn));
  s_.cv.notify_one();
}

int HeadlessLoop::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(s_.m);
    // The thread that calls run becomes the main thread; before this, is_main_thread answers false
    // everywhere.
    s_.main_id = std::this_thread::get_id();
    s_.running = true;
    // The ready callback goes to the front, so it runs ahead of jobs posted earlier: a queue of
    // [a, b] becomes [on_ready, a, b].
    s_.queue.push_front(std::move(on_ready));
  }
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(s_.m);
      s_.cv.wait(lock, [this] { return s_.exiting || !s_.queue.empty(); });
      // The flag is tested before the queue, so jobs still waiting at exit are dropped, not run.
      if (s_.exiting) break;
      job = std::move(s_.queue.front());
      s_.queue.pop_front();
    }
    // Runs with the mutex released, so a job may itself post, record or exit. An empty function is
    // skipped because calling one throws.
    if (job) job();
  }
  std::lock_guard lock(s_.m);
  s_.running = false;
  return s_.exit_status;
}

void HeadlessLoop::exit(int status) {
  // Must come before the lock: record takes the same non-recursive mutex through is_main_thread.
  s_.record({{"call", "process.exit"}, {"status", status}});
  std::lock_guard lock(s_.m);
  s_.exit_status = status;
  s_.exiting = true;
  s_.cv.notify_all();
}

void HeadlessLoop::restart() {
  s_.record({{"call", "process.restart"}});
  {
    // This lock ends before exit is called, since exit locks the same mutex.
    std::lock_guard lock(s_.m);
    s_.restart_requested = true;
  }
  exit(0);
}

void HeadlessLoop::on_reopen(std::function<void()> handler) {
  s_.reopen_handler = std::move(handler);
}

std::unique_ptr<MainLoop> make_main_loop(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessLoop>(p, s);
}

}  // namespace quenlow::platform::headless
