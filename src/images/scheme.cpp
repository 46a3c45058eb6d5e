// The corvel-image scheme: "corvel-image://{hash}.{ext}" answers the pool's image, plain or
// (while the vault is unlocked) opened from the vault pool. Both backends call serve() for each
// request; it reads the files itself and never raises.
#include <curl/curl.h>

#include <memory>

#include "images/files.h"
#include "images/images.h"
#include "images/internal.h"
#include "vault/vault.h"

namespace quenlow::images {

using detail::q;

namespace {

// The host part of the address, case kept; empty when it has none or does not parse.
std::string host_of(const std::string& uri) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, uri.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return {};
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return {};
  std::string out(host);
  curl_free(host);
  return out;
}

platform::SchemeResponse text_answer(int status, std::string text) {
  return platform::SchemeResponse{status, {}, std::move(text)};
}

}  // namespace

std::string_view mime_for_ext(std::string_view ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "avif") return "image/avif";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "bmp") return "image/bmp";
  return "application/octet-stream";
}

Result<std::string, std::string> read_for_protocol(std::string_view hash, std::string_view ext) {
  // Checked here too, so no caller can build a path from an unchecked reference.
  if (!validate_hash(hash)) return Err(std::string("bad hash"));
  if (!validate_ext(ext)) return Err(std::string("bad ext"));
  auto folder = require_active_folder();
  if (!folder) return Err(std::string("no active data source"));

  const auto plain = plain_path(folder.value(), hash, ext);
  if (files::exists(plain)) {
    auto bytes = files::read_all_text(plain);
    if (!bytes) return Err("read " + q(plain) + ": " + bytes.error());
    return std::move(bytes).value();
  }
  const auto vault = vault_path(folder.value(), hash);
  if (files::exists(vault)) {
    auto envelope = files::read_all(vault);
    if (!envelope) return Err("read " + q(vault) + ": " + envelope.error());
    auto key = vault::require_unlocked();
    if (!key) return Err(std::string("vault locked"));
    auto opened = vault::decrypt_bytes_with(key.value(), envelope.value(), vault::kImageLabel);
    if (!opened) return Err(std::string("vault decrypt failed"));
    return std::string(opened.value().begin(), opened.value().end());
  }
  return Err("not found: " + std::string(hash) + "." + std::string(ext));
}

platform::SchemeResponse serve(const std::string& uri) {
  try {
    const std::string host = host_of(uri);
    const auto dot = host.rfind('.');
    if (dot == std::string::npos) return text_answer(400, "missing extension");
    const std::string_view hash = std::string_view(host).substr(0, dot);
    const std::string_view ext = std::string_view(host).substr(dot + 1);
    auto bytes = read_for_protocol(hash, ext);
    if (!bytes) return text_answer(404, std::move(bytes).error());
    // The media type follows the address's extension, whatever the file holds. "no-cache" makes
    // the web view ask again, so a locked vault or a deleted image shows at once.
    return platform::SchemeResponse{
        200,
        {{"Content-Type", std::string(mime_for_ext(ext))}, {"Cache-Control", "no-cache"}},
        std::move(bytes).value()};
  } catch (const std::exception&) {
    // Out of memory, in practice: still an answer the web view treats as a broken image.
    return text_answer(404, "internal error");
  }
}

}  // namespace quenlow::images
