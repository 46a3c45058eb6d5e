/*
 * Registers system-wide key combinations for pages and sends each press back to the window that
 * asked. Texts are parsed into accelerators, the platform holds the combination, and the shared
 * Holders map records the window label and the original text under the canonical form. A press
 * looks its holder up there and emits the event to that window alone. The commands share the one
 * map, guarded by its mutex.
 */
#include "platform/services/global_shortcut.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/api/global_shortcut.h"

namespace quenlow::services {

namespace {

using platform::Accelerator;

// Which window registered each held combination, and under which text, so the press reaches
// that page with the text it knows.
struct Holders {
  std::mutex m;
  std::map<std::string, std::pair<std::string, std::string>> by_canonical;  // label, text
};

std::vector<std::string> shortcut_texts(const Args& a) {
  return a.array<std::string>("shortcuts", [](const Json& v) {
    if (!v.is_string()) throw std::invalid_argument(invalid_type(v, "a string"));
    return v.get<std::string>();
  });
}

// Keeps the order of the input, so result i belongs to text i; the first text that does not parse
// fails the whole list.
Result<std::vector<Accelerator>, std::string> parse_all(const std::vector<std::string>& texts) {
  std::vector<Accelerator> out;
  for (const auto& t : texts) {
    auto parsed = platform::parse_accelerator(t);
    if (!parsed.ok()) return Err(parsed.error());
    out.push_back(parsed.value());
  }
  return out;
}

}  // namespace

void register_global_shortcut(Host& host) {
  auto& s = host.services();
  auto holders = std::make_shared<Holders>();

  // {shortcuts: [text]}: all of them, or none when one fails.
  s.add("plugin:global-shortcut|register", Runs::Main, [holders](const Args& a, CallContext& ctx) {
    auto texts = shortcut_texts(a);
    // Parsing comes before any registration, so a bad text leaves nothing to undo.
    auto parsed = parse_all(texts);
    if (!parsed.ok()) return fail_text(parsed.error());
    auto& shortcuts = ctx.host.platform().global_shortcuts();
    // What this call has registered so far. Undoing releases just these and leaves alone
    // combinations held by earlier calls.
    std::vector<Accelerator> done_here;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Accelerator& acc = parsed.value()[i];
      if (shortcuts.is_registered(acc)) {
        for (const auto& d : done_here) (void)shortcuts.unregister(d);
        return fail_text("The shortcut " + acc.display() + " is already registered");
      }
      // The press comes long after this call and its ctx have ended, so the callback keeps a
      // pointer to the host, which must outlive the registration.
      Host* h = &ctx.host;
      std::string canonical = acc.canonical();
      auto registered = shortcuts.register_shortcut(acc, [h, holders, canonical] {
        // The holder is copied out under the lock and the event sent after it is released, so
        // emit_to never runs with the map locked.
        std::pair<std::string, std::string> holder;
        {
          std::lock_guard lock(holders->m);
          auto it = holders->by_canonical.find(canonical);
          // A press without a recorded holder is dropped.
          if (it == holders->by_canonical.end()) return;
          holder = it->second;
        }
        h->emit_to(holder.first, kGlobalShortcutEvent,
                   {{"shortcut", holder.second}, {"state", "Pressed"}});
      });
      if (!registered.ok()) {
        for (const auto& d : done_here) (void)shortcuts.unregister(d);
        return fail_text(registered.error());
      }
      {
        std::lock_guard lock(holders->m);
        // Written only after the platform accepted the combination. The page's own spelling is
        // kept, because the event must carry the text the page knows.
        holders->by_canonical[canonical] = {ctx.label, texts[i]};
      }
      done_here.push_back(acc);
    }
    return done();
  });

  s.add("plugin:global-shortcut|unregister", Runs::Main,
        [holders](const Args& a, CallContext& ctx) {
          auto parsed = parse_all(shortcut_texts(a));
          if (!parsed.ok()) return fail_text(parsed.error());
          auto& shortcuts = ctx.host.platform().global_shortcuts();
          for (const auto& acc : parsed.value()) {
            auto released = shortcuts.unregister(acc);
            // Stops at the first failure; combinations released earlier in the list stay released,
            // unlike register, which undoes its work.
            if (!released.ok()) return fail_text(released.error());
            std::lock_guard lock(holders->m);
            holders->by_canonical.erase(acc.canonical());
          }
          return done();
        });

  s.add("plugin:global-shortcut|unregister_all", Runs::Main,
        [holders](const Args&, CallContext& ctx) {
          ctx.host.platform().global_shortcuts().unregister_all();
          std::lock_guard lock(holders->m);
          // Clears the entries of all windows, not only the caller's, to match what the platform
          // just released.
          holders->by_canonical.clear();
          return done();
        });

  // {shortcut: text}
  s.add("plugin:global-shortcut|is_registered", Runs::Main, [](const Args& a, CallContext& ctx) {
    auto parsed = platform::parse_accelerator(a.text("shortcut"));
    if (!parsed.ok()) return fail_text(parsed.error());
    return done(ctx.host.platform().global_shortcuts().is_registered(parsed.value()));
  });
}

}  // namespace quenlow::services
