#pragma once
// A file carried inside the executable, generated at build time by tools/embed.
#include <cstddef>
#include <span>
#include <string_view>

namespace quenlow {

struct EmbeddedFile {
  std::string_view key;       // "/index.html", "0001_seed_initial.sql", ...
  const unsigned char* data;  // Brotli stream when compressed, else the bytes themselves
  std::size_t size;
  std::size_t raw_size;  // decompressed size
  bool compressed;
};

}  // namespace quenlow
