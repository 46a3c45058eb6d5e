#pragma once
// The main thread and its loop: every window-system call happens there.
#include <functional>

namespace quenlow::platform {

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  virtual bool is_main_thread() const = 0;
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Runs fn at once when already on the main thread, else posts it and does not wait.
  void run_on_main(std::function<void()> fn) {
    if (is_main_thread())
      fn();
    else
      post_to_main(std::move(fn));
  }
  // Runs the loop until exit; on_ready runs once on the main thread when the loop is ready.
  // Answers the process exit status.
  virtual int run(std::function<void()> on_ready) = 0;
  virtual void exit(int status) = 0;
  virtual void restart() = 0;
  // The application is activated again by the user (launcher, second instance).
  virtual void on_reopen(std::function<void()> handler) = 0;
};

}  // namespace quenlow::platform
