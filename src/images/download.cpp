/*
 * Fetches an image over HTTP and stores it in the active workspace folder under the hash of its
 * bytes. The checks run from the outside in: address, transfer, status, content type, body, and
 * only then the folder, so the first fault met decides the error code. The type declared by the
 * server selects the file extension; the bytes themselves are not inspected here.
 */
#include <array>
#include <utility>

#include "http/http.h"
#include "images/images.h"
#include "images/internal.h"

namespace quenlow::images {

using detail::error;

namespace {

// Matched exactly, so types must come through normalize_content_type() first. Both JPEG spellings
// lead to "jpg".
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kContentTypes{{
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/jpg", "jpg"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/avif", "avif"},
    {"image/svg+xml", "svg"},
    {"image/bmp", "bmp"},
}};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// The returned view points at the table's literals and stays valid after the call.
std::optional<std::string_view> extension_for_content_type(std::string_view type) {
  for (const auto& [t, ext] : kContentTypes)
    if (t == type) return ext;
  return std::nullopt;
}

// " Image/PNG; charset=x" becomes "image/png". A missing or unreadable header gives an empty text,
// which matches no table entry and so ends as "not_an_image".
std::string normalize_content_type(const std::optional<std::string>& header) {
  if (!header) return {};
  for (char c : *header) {
    auto u = static_cast<unsigned char>(c);
    if (!(c == '\t' || (u >= 0x20 && u < 0x7F))) return {};  // not readable as a header text
  }
  std::string_view v(*header);
  v = v.substr(0, v.find(';'));
  while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
  std::string out(v);
  // Lowers ASCII letters by hand, independent of the locale.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

ImageResult<ImageDownloadResult> image_download_to_pool(const std::string& url,
                                                        std::chrono::milliseconds timeout) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return Err(error("bad_url", "URL must be http(s)"));

  auto client = http::Client::create({.timeout = timeout});
  if (!client)
    return Err(error("http_client", "Failed to build HTTP client: " + client.error().message));

  http::Request request;
  request.url = url;
  // The client stops reading one byte past the limit, so an endless body costs no more.
  request.max_body = kMaxDownloadBytes;
  auto sent = client.value().send(request);
  if (!sent)
    return Err(error("http_request", "Failed to fetch " + url + ": " + sent.error().message));
  const http::Response& res = sent.value();

  // Comes before the type check, so a 404 with an HTML page is reported as a bad status, not as an
  // unsupported image.
  if (res.status < 200 || res.status > 299)
    return Err(error("http_status",
                     "Fetch of " + url + " returned status " + http::status_text(res.status)));

  const std::string type = normalize_content_type(res.header("Content-Type"));
  const auto ext = extension_for_content_type(type);
  if (!ext) return Err(error("not_an_image", "Unsupported image type: " + type));

  // send() succeeds even when the body broke off, so this must be checked before the body is used.
  if (res.body_error) {
    if (res.body_error->kind == http::Error::Kind::TooLarge)
      return Err(error("too_large", "Image at " + url + " exceeds the size limit"));
    return Err(
        error("http_body", "Failed to read body of " + url + ": " + res.body_error->message));
  }
  if (res.body.empty()) return Err(error("empty_body", "Fetch of " + url + " returned no bytes"));
  if (res.body.size() > kMaxDownloadBytes)
    return Err(error("too_large", "Image at " + url + " exceeds the size limit"));

  // The workspace is looked up only now: a failed fetch says what failed about the fetch.
  const std::filesystem::path folder = TRY(require_active_folder());
  // A view into the response, not a copy; `sent` must outlive its use.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(res.body.data()),
                                            res.body.size());
  std::string hash = sha256_hex(bytes);
  // The extension comes from the content type, never from the address.
  TRY(detail::store_plain(folder, hash, *ext, bytes));
  // The hash is moved out only here, after storing has used it.
  return ImageDownloadResult{std::move(hash), std::string(*ext), bytes.size()};
}

}  // namespace quenlow::images
