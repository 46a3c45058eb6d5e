#include "platform/services/global_shortcut.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/api/global_shortcut.h"

namespace quenlow::platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Key names beyond letters, digits and function keys; several spellings for some.
std::optional<std::string> named_key(const std::string& part) {
  static const std::map<std::string, std::string> names = {
      {"space", "Space"},       {"enter", "Enter"},        {"return", "Enter"},     {"tab", "Tab"},
      {"backspace", "Backspace"}, {"delete", "Delete"},    {"del", "Delete"},       {"escape", "Escape"},
      {"esc", "Escape"},        {"up", "Up"},              {"arrowup", "Up"},       {"down", "Down"},
      {"arrowdown", "Down"},    {"left", "Left"},          {"arrowleft", "Left"},   {"right", "Right"},
      {"arrowright", "Right"},  {"home", "Home"},          {"end", "End"},          {"pageup", "PageUp"},
      {"pagedown", "PageDown"}, {"insert", "Insert"},      {"plus", "Plus"},
  };
  auto it = names.find(lower(part));
  if (it != names.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> key_of(const std::string& part) {
  if (part.size() == 1) {
    unsigned char c = part[0];
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::toupper(c)));
    if (std::isdigit(c)) return part;
    static constexpr std::string_view punctuation = "[]`-=;',./\\";
    if (punctuation.find(static_cast<char>(c)) != std::string_view::npos) return part;
    return std::nullopt;
  }
  if ((part[0] == 'F' || part[0] == 'f') && part.size() <= 3 &&
      std::all_of(part.begin() + 1, part.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int n = std::stoi(part.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  return named_key(part);
}

}  // namespace

Result<Accelerator, std::string> parse_accelerator(const std::string& text) {
  Accelerator a;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  auto bad = [&text](const std::string& why) {
    return Err(std::string("Invalid shortcut \"" + text + "\": " + why));
  };
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "commandorcontrol" || m == "cmdorctrl" || m == "commandorctrl" || m == "cmdorcontrol" ||
        m == "control" || m == "ctrl")
      a.control = true;
    else if (m == "alt" || m == "option")
      a.alt = true;
    else if (m == "shift")
      a.shift = true;
    else if (m == "super" || m == "command" || m == "cmd" || m == "meta")
      a.super = true;
    else
      return bad("unknown modifier \"" + parts[i] + "\"");
  }
  const std::string& last = parts.back();
  if (last.empty()) return bad("no key");
  auto key = key_of(last);
  if (!key) return bad("unknown key \"" + last + "\"");
  a.key = *key;
  return a;
}

}  // namespace quenlow::platform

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
    auto parsed = parse_all(texts);
    if (!parsed.ok()) return fail_text(parsed.error());
    auto& shortcuts = ctx.host.platform().global_shortcuts();
    std::vector<Accelerator> done_here;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Accelerator& acc = parsed.value()[i];
      if (shortcuts.is_registered(acc)) {
        for (const auto& d : done_here) (void)shortcuts.unregister(d);
        return fail_text("The shortcut " + acc.display() + " is already registered");
      }
      Host* h = &ctx.host;
      std::string canonical = acc.canonical();
      auto registered = shortcuts.register_shortcut(acc, [h, holders, canonical] {
        std::pair<std::string, std::string> holder;
        {
          std::lock_guard lock(holders->m);
          auto it = holders->by_canonical.find(canonical);
          if (it == holders->by_canonical.end()) return;
          holder = it->second;
        }
        h->emit_to(holder.first, kGlobalShortcutEvent, {{"shortcut", holder.second}, {"state", "Pressed"}});
      });
      if (!registered.ok()) {
        for (const auto& d : done_here) (void)shortcuts.unregister(d);
        return fail_text(registered.error());
      }
      {
        std::lock_guard lock(holders->m);
        holders->by_canonical[canonical] = {ctx.label, texts[i]};
      }
      done_here.push_back(acc);
    }
    return done();
  });

  s.add("plugin:global-shortcut|unregister", Runs::Main, [holders](const Args& a, CallContext& ctx) {
    auto parsed = parse_all(shortcut_texts(a));
    if (!parsed.ok()) return fail_text(parsed.error());
    auto& shortcuts = ctx.host.platform().global_shortcuts();
    for (const auto& acc : parsed.value()) {
      auto released = shortcuts.unregister(acc);
      if (!released.ok()) return fail_text(released.error());
      std::lock_guard lock(holders->m);
      holders->by_canonical.erase(acc.canonical());
    }
    return done();
  });

  s.add("plugin:global-shortcut|unregister_all", Runs::Main, [holders](const Args&, CallContext& ctx) {
    ctx.host.platform().global_shortcuts().unregister_all();
    std::lock_guard lock(holders->m);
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
