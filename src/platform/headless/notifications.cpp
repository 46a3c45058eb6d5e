/*
 * Pretends to show notifications: each request is logged, and it succeeds or fails by a flag in
 * the shared state that set_notification_server changes. The click handler is stored here and
 * called by the platform's simulate_notification_click.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessNotifications final : public Notifications {
 public:
  HeadlessNotifications(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  Status<std::string> show(const std::string& title, const std::string& body) override;
  void on_clicked(std::function<void()> handler) override;
  bool server_available() override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

Status<std::string> HeadlessNotifications::show(const std::string& title, const std::string& body) {
  bool present;
  {
    std::lock_guard lock(s_.m);
    // Copies the flag so that the log entry and the result agree even if another thread switches
    // it meanwhile, and so that record runs unlocked.
    present = s_.notification_server;
  }
  // A failed attempt is logged too, with "delivered" false.
  s_.record(
      {{"call", "notification.show"}, {"title", title}, {"body", body}, {"delivered", present}});
  if (!present) return Err(std::string("no notification server"));
  return ok();
}

void HeadlessNotifications::on_clicked(std::function<void()> handler) {
  std::lock_guard lock(s_.m);
  s_.notification_click_handler = std::move(handler);
}

bool HeadlessNotifications::server_available() {
  std::lock_guard lock(s_.m);
  return s_.notification_server;
}

std::unique_ptr<Notifications> make_notifications(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessNotifications>(p, s);
}

}  // namespace quenlow::platform::headless
