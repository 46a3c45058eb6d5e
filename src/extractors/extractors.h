#pragma once
// The page extractors: scripts run inside the captured browser tab, each a self-contained
// function body (the shared reading rules are placed into every one at build time).
#include <optional>
#include <span>
#include <string_view>

namespace quenlow::extractors {

struct Extractor {
  std::string_view name;  // "youtube", ..., "generic"
  std::string_view text;  // the script's source, UTF-8
};

// The eleven extractors in their fixed order: youtube, twitter, hackernews, wikipedia,
// github, amazon, producthunt, reddit, imdb, instagram, generic.
std::span<const Extractor> all();

// The text of the extractor with this name, if there is one.
std::optional<std::string_view> find(std::string_view name);

}  // namespace quenlow::extractors
