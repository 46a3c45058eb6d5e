/*
 * Stores the handler for opened addresses in the platform's shared state, replacing an earlier
 * one. The adapter keeps only a reference, so that state must outlive it.
 */
#include "platform/gtk/state.h"

namespace quenlow::platform::gtk {

namespace {

class GtkDeepLinks final : public DeepLinks {
 public:
  explicit GtkDeepLinks(GtkPlatform::Impl& d) : d_(d) {}
  void on_open_urls(std::function<void(const std::vector<std::string>&)> handler) override {
    d_.open_handler = std::move(handler);
  }

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

// The addresses arrive with GApplication's "open" (main_loop.cpp).

std::unique_ptr<DeepLinks> make_deep_links(GtkPlatform::Impl& d) {
  return std::make_unique<GtkDeepLinks>(d);
}

}  // namespace quenlow::platform::gtk
