/*
 * Pairs a fixed list of extractor names with the embedded script files and serves them as one
 * table, in that order, either whole or by name.
 */
#include "extractors/extractors.h"

#include <algorithm>
#include <array>

#include "core/embedded.h"

namespace quenlow {
std::span<const EmbeddedFile> extractor_scripts();
}

namespace quenlow::extractors {
namespace {

constexpr std::array<std::string_view, 11> kOrder = {
    "youtube", "twitter", "hackernews", "wikipedia", "github",    "amazon",
    "producthunt", "reddit", "imdb", "instagram", "generic",
};

std::array<Extractor, kOrder.size()> build_table() {
  std::array<Extractor, kOrder.size()> table{};
  const auto files = extractor_scripts();
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    table[i].name = kOrder[i];
    for (const auto& f : files) {
      // The length test makes this an exact match: "imdb" needs a key of 4 + 3 characters, so only
      // "imdb.js" fits.
      if (f.key.size() == kOrder[i].size() + 3 && f.key.starts_with(kOrder[i]) && f.key.ends_with(".js")) {
        table[i].text = std::string_view(reinterpret_cast<const char*>(f.data), f.size);
      }
    }
  }
  return table;
}

const std::array<Extractor, kOrder.size()>& table() {
  // Built on the first call and kept for the life of the program, so the span from all() stays
  // valid.
  static const auto t = build_table();
  return t;
}

}  // namespace

std::span<const Extractor> all() { return table(); }

std::optional<std::string_view> find(std::string_view name) {
  const auto& t = table();
  auto it = std::find_if(t.begin(), t.end(), [&](const Extractor& e) { return e.name == name; });
  if (it == t.end()) return std::nullopt;
  return it->text;
}

}  // namespace quenlow::extractors
