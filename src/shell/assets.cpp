/*
 * Answers page requests from files embedded in the executable. serve picks an asset through find,
 * then decompress yields its body and content_type_for its type. The store keeps only a view, so
 * the file table must outlive it.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace quenlow::shell {

AssetStore::AssetStore(std::span<const EmbeddedFile> files) : files_(files) {}

const EmbeddedFile* AssetStore::find(std::string_view key) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  // lower_bound gives the first key not below the wanted one, so equality is still to be checked.
  // An entry without data counts as missing, which sends serve on to its next fallback.
  if (it == files_.end() || it->key != key || it->data == nullptr) return nullptr;
  return &*it;
}

std::string content_type_for(std::string_view key) {
  auto dot = key.rfind('.');
  auto slash = key.rfind('/');
  // A dot before the last slash belongs to a directory: "/v1.2/page" has no extension and gets the
  // default type.
  std::string_view ext =
      (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
          ? std::string_view{}
          : key.substr(dot);
  if (ext == ".html") return "text/html";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".woff") return "font/woff";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".txt") return "text/plain";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".wasm") return "application/wasm";
  return "application/octet-stream";
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  if (!file.compressed) return std::string(reinterpret_cast<const char*>(file.data), file.size);
  std::string out(file.raw_size, '\0');
  size_t size = out.size();
  // size goes in as the buffer's capacity and comes back as the bytes written; output shorter than
  // raw_size is refused too.
  if (BrotliDecoderDecompress(file.size, file.data, &size,
                              reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.raw_size)
    return std::nullopt;
  return out;
}

std::optional<platform::Page> AssetStore::serve(std::string_view path) const {
  std::string p(path);
  const EmbeddedFile* f = find(p);
  if (!f) f = find(p + ".html");
  if (!f) f = find(p + "/index.html");
  if (!f) f = find("/index.html");
  if (!f) return std::nullopt;
  auto body = decompress(*f);
  if (!body) return std::nullopt;
  // The type follows the asset found: "/a.png" answered by "/index.html" is text/html.
  return platform::Page{std::move(*body), content_type_for(f->key)};
}

}  // namespace quenlow::shell
