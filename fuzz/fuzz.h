#pragma once
// What the fuzz targets share: the input as text, split at a separator byte, and a check that
// stops the run with a message when a property of the reader does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::fuzz {

// The target's seeds (each target defines them): the cases of its reader's tests.
std::vector<std::string> seeds();

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The parts of `input` between separators; always `count` parts (the last ones empty when the
// input has fewer), the last part holding the rest.
inline std::vector<std::string_view> split(std::string_view input, char separator,
                                           std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    auto at = input.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + 1);
  }
  parts.push_back(input);
  while (parts.size() < count) parts.emplace_back();
  return parts;
}

inline void expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace quenlow::fuzz
