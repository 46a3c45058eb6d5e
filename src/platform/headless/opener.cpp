/*
 * Records requests to open URLs, files and previews instead of launching anything. Opening a URL
 * can be made to fail through an error held in the shared state; the file calls always succeed and
 * do not look at whether the path exists.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessOpener final : public Opener {
 public:
  HeadlessOpener(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  Status<std::string> open_url(const std::string& url) override;
  Status<std::string> reveal_items(const std::vector<std::string>& paths) override;
  Status<std::string> open_file(const std::string& path) override;
  Status<std::string> open_file_with(const std::string& path, const std::string& app) override;
  Status<std::string> preview_file(const std::string& path) override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

Status<std::string> HeadlessOpener::open_url(const std::string& url) {
  std::optional<std::string> error;
  {
    std::lock_guard lock(s_.m);
    // Copied, not consumed: once fail_open_url_with sets an error, each later open_url fails with
    // it until it is replaced or cleared.
    error = s_.open_url_error;
  }
  // The attempt is logged in both cases, with "ok" telling them apart.
  s_.record({{"call", "opener.open_url"}, {"url", url}, {"ok", !error.has_value()}});
  if (error) return Err(*error);
  return ok();
}

Status<std::string> HeadlessOpener::reveal_items(const std::vector<std::string>& paths) {
  // "path" holds the first entry and "paths" the whole list: for [a, b] they are a and [a, b]. An
  // empty list logs an empty "path" and still succeeds.
  s_.record({{"call", "opener.reveal_item"},
             {"path", paths.empty() ? "" : paths.front()},
             {"paths", paths}});
  return ok();
}

Status<std::string> HeadlessOpener::open_file(const std::string& path) {
  s_.record({{"call", "opener.open_file"}, {"path", path}});
  return ok();
}

Status<std::string> HeadlessOpener::open_file_with(const std::string& path,
                                                   const std::string& app) {
  s_.record({{"call", "opener.open_file_with"}, {"path", path}, {"app", app}});
  return ok();
}

Status<std::string> HeadlessOpener::preview_file(const std::string& path) {
  s_.record({{"call", "opener.preview_file"}, {"path", path}});
  return ok();
}

std::unique_ptr<Opener> make_opener(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessOpener>(p, s);
}

}  // namespace quenlow::platform::headless
