/*
 * Stores the callback for opened addresses in the shared headless state, under that state's mutex;
 * registering again replaces the earlier callback.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessDeepLinks final : public DeepLinks {
 public:
  HeadlessDeepLinks(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  void on_open_urls(std::function<void(const std::vector<std::string>&)> handler) override;

 private:
  // Both references are borrowed: the platform and its state must outlive this object.
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

void HeadlessDeepLinks::on_open_urls(std::function<void(const std::vector<std::string>&)> handler) {
  std::lock_guard lock(s_.m);
  s_.open_urls_handler = std::move(handler);
}

std::unique_ptr<DeepLinks> make_deep_links(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessDeepLinks>(p, s);
}

}  // namespace quenlow::platform::headless
