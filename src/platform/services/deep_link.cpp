/*
 * Filters the addresses the system hands over down to the application's own schemes, remembers the
 * latest batch and emits it to the pages. The open-urls callback writes that batch and the
 * get_current command reads it, both through one shared Current under its mutex.
 */
#include "platform/services/deep_link.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace quenlow::services {

namespace {

std::string scheme_of(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return {};
  std::string s = url.substr(0, colon);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct Current {
  std::mutex m;
  // Null until the first matching batch arrives, so get_current can answer before any link was
  // opened.
  Json urls = nullptr;
};

}  // namespace

void register_deep_link(Host& host, std::vector<std::string> schemes) {
  // Both sides of the comparison are lower-cased, here and in scheme_of, so the case of a scheme
  // does not matter.
  for (auto& s : schemes)
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  auto current = std::make_shared<Current>();
  host.platform().deep_links().on_open_urls(
      [&host, schemes, current](const std::vector<std::string>& urls) {
        Json ours = Json::array();
        for (const auto& u : urls)
          if (std::find(schemes.begin(), schemes.end(), scheme_of(u)) != schemes.end())
            ours.push_back(u);
        // A batch with no address of ours leaves the remembered one in place and emits nothing.
        if (ours.empty()) return;
        {
          // Stored before the event goes out, so a page that reacts by calling get_current finds
          // the new batch. The lock ends before emit, which therefore never runs while holding it.
          std::lock_guard lock(current->m);
          current->urls = ours;
        }
        host.emit("deep-link://new-url", ours);
      });
  host.services().add("plugin:deep-link|get_current", Runs::Main,
                      [current](const Args&, CallContext&) {
                        std::lock_guard lock(current->m);
                        return done(current->urls);
                      });
}

}  // namespace quenlow::services
