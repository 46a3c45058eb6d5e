#pragma once
// Collects a GError out-parameter of a GLib call and frees it: `GErrorOut e;
// call(..., e.out()); if (e) ... e.message()`. Header only: for the modules that call GLib.
#include <glib.h>

#include <string>

namespace quenlow {

class GErrorOut {
 public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() {
    if (raw_) g_error_free(raw_);
  }
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ && raw_->message ? raw_->message : ""; }
  // The message, or `fallback` when the call set none.
  std::string text(const char* fallback) const {
    return raw_ && raw_->message ? raw_->message : fallback;
  }

 private:
  GError* raw_ = nullptr;
};

}  // namespace quenlow
