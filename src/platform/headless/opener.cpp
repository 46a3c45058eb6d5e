#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessOpener final : public Opener {
 public:
  HeadlessOpener(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  Status<std::string> open_url(const std::string& url) override;
  Status<std::string> reveal_item(const std::string& path) override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

Status<std::string> HeadlessOpener::open_url(const std::string& url) {
  std::optional<std::string> error;
  {
    std::lock_guard lock(s_.m);
    error = s_.open_url_error;
  }
  s_.record({{"call", "opener.open_url"}, {"url", url}, {"ok", !error.has_value()}});
  if (error) return Err(*error);
  return ok();
}

Status<std::string> HeadlessOpener::reveal_item(const std::string& path) {
  s_.record({{"call", "opener.reveal_item"}, {"path", path}});
  return ok();
}

std::unique_ptr<Opener> make_opener(HeadlessPlatform& p, State& s) { return std::make_unique<HeadlessOpener>(p, s); }

}  // namespace quenlow::platform::headless
