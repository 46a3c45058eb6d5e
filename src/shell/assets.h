#pragma once
// The interface's files, carried inside the executable Brotli-compressed, and the page
// lookup with its fallbacks ("path", "path.html", "path/index.html", "/index.html").
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/embedded.h"
#include "platform/api/platform.h"

namespace quenlow::shell {

class AssetStore {
 public:
  explicit AssetStore(std::span<const EmbeddedFile> files);

  // Exact match on the key's bytes.
  const EmbeddedFile* find(std::string_view key) const;
  std::span<const EmbeddedFile> all() const { return files_; }
  // The page-scheme answer for a request path: the first asset of the fallback order,
  // decompressed, with its content type; nothing when even "/index.html" is missing.
  std::optional<platform::Page> serve(std::string_view path) const;

 private:
  std::span<const EmbeddedFile> files_;  // sorted by key
};

std::string content_type_for(std::string_view key);
// Decompresses one asset (or copies it when stored raw).
std::optional<std::string> decompress(const EmbeddedFile& file);

// The interface assets of this build.
std::span<const EmbeddedFile> ui_assets();

}  // namespace quenlow::shell
