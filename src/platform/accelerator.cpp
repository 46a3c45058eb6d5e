// Reading accelerator texts ("CommandOrControl+Shift+K"), shared by both backends and the
// global-shortcut service.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/api/global_shortcut.h"

namespace quenlow::platform {

namespace {

// Turns an accelerator text into an Accelerator or an error sentence. parse_accelerator cuts the
// text at each '+', reads the parts before the last as modifiers and hands the last to key_of,
// which tries single characters, then function keys, then the named_key table. Letter case is
// ignored and each key comes out in one fixed spelling, so "ctrl+esc" and "Control+Escape" give
// equal results.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Key names beyond letters, digits and function keys; several spellings for some.
std::optional<std::string> named_key(const std::string& part) {
  // Keys must be lower-case here, because the lookup lowers the part first. "plus" has to be
  // spelled out, since a literal '+' always separates parts.
  static const std::map<std::string, std::string> names = {
      {"space", "Space"},         {"enter", "Enter"},   {"return", "Enter"},   {"tab", "Tab"},
      {"backspace", "Backspace"}, {"delete", "Delete"}, {"del", "Delete"},     {"escape", "Escape"},
      {"esc", "Escape"},          {"up", "Up"},         {"arrowup", "Up"},     {"down", "Down"},
      {"arrowdown", "Down"},      {"left", "Left"},     {"arrowleft", "Left"}, {"right", "Right"},
      {"arrowright", "Right"},    {"home", "Home"},     {"end", "End"},        {"pageup", "PageUp"},
      {"pagedown", "PageDown"},   {"insert", "Insert"}, {"plus", "Plus"},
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
  // At most two digits can follow the F, so std::stoi cannot overflow; a lone "F" was already
  // taken as a letter above. "f05" gives "F5", and "F25" is refused.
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
    // An empty text still pushes one empty part, so parts.back() below is always valid.
    parts.push_back(
        text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  auto bad = [&text](const std::string& why) {
    return Err(std::string("Invalid shortcut \"" + text + "\": " + why));
  };
  // Modifiers may come in any order, and a repeated one just sets its flag again. "Ctrl++K" fails
  // here on its empty middle part.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "commandorcontrol" || m == "cmdorctrl" || m == "commandorctrl" ||
        m == "cmdorcontrol" || m == "control" || m == "ctrl")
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
  // Catches an empty text and a trailing '+', as in "Ctrl+", before key_of reads the first
  // character.
  if (last.empty()) return bad("no key");
  auto key = key_of(last);
  if (!key) return bad("unknown key \"" + last + "\"");
  a.key = *key;
  return a;
}

}  // namespace quenlow::platform
