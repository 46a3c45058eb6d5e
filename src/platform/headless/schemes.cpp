/*
 * Stores the handlers for custom URL schemes by name in the shared state, where the platform's
 * scheme and scheme_names look them up.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessSchemes final : public Schemes {
 public:
  HeadlessSchemes(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  void add(const std::string& scheme, SchemeHandler handler) override {
    std::lock_guard lock(s_.m);
    // Adding a name again replaces its earlier handler.
    s_.schemes[scheme] = std::move(handler);
  }

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

std::unique_ptr<Schemes> make_schemes(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessSchemes>(p, s);
}

}  // namespace quenlow::platform::headless
