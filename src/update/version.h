#pragma once
// Semantic versions ("1.4.2", "v2.0.0-beta.3+build7"), compared by precedence.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::update {

struct Version {
  unsigned long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

// A leading "v" is accepted; build metadata is ignored. Anything else malformed is nullopt.
std::optional<Version> parse_version(std::string_view text);
// <0, 0, >0 as a precedes, equals or follows b.
int compare(const Version& a, const Version& b);

}  // namespace quenlow::update
