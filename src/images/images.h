#pragma once
// The image pool beside the workspace database. Images are named by the SHA-256 of their bytes,
// so one picture is stored once however many memos use it:
//   plain: {folder}/images/{first two hex characters}/{hash}.{ext}   (the bytes)
//   vault: {folder}/vault/{hash}.enc   (the vault's byte envelope, bound to its image label)
// The folder is the active workspace of config.json, read afresh by every operation. Which
// images exist and which memos use them is recorded by the interface in the database.
//
// Files are written atomically (a temporary file beside the target, then a rename), and a file
// already at a target is taken as done only when it is whole: a truncated or foreign file is
// written again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/api/platform.h"

namespace quenlow::images {

using Bytes = std::vector<std::uint8_t>;

using ImageError = ErrorRecord;
// The dispatcher's {code, message} failure.
Outcome fail(const ImageError& e);

template <class T>
using ImageResult = Result<T, ImageError>;

struct PlainEntry {
  std::string hash;
  std::string ext;
};
struct ImagePoolListing {
  std::vector<PlainEntry> plain;
  std::vector<std::string> vault;
};
// The answer of image_put_plain.
struct PutPlainResult {
  std::string hash;
  std::size_t byte_size = 0;
};
struct ImageDownloadResult {
  std::string hash;
  std::string ext;
  std::size_t byte_size = 0;
};
Json to_json(const ImagePoolListing& listing);  // {"plain":[{"hash","ext"}…],"vault":[…]}
Json to_json(const PutPlainResult& r);          // {"hash","byteSize"}
Json to_json(const ImageDownloadResult& r);     // {"hash","ext","byteSize"}

// --- Shared pieces -----------------------------------------------------------------------------

// 64 lower-case hexadecimal characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
// Exactly 64 of 0-9 and a-f, else `bad_hash`.
Status<ImageError> validate_hash(std::string_view hash);
// 1 to 8 of a-z and 0-9, else `bad_ext`.
Status<ImageError> validate_ext(std::string_view ext);
// The active workspace folder, else `no_active_data_source`.
ImageResult<std::filesystem::path> require_active_folder();
// Paths of a validated reference.
std::filesystem::path plain_path(const std::filesystem::path& folder, std::string_view hash,
                                 std::string_view ext);
std::filesystem::path vault_path(const std::filesystem::path& folder, std::string_view hash);

// --- Pool operations (the commands of the same names) -----------------------------------------

ImageResult<PutPlainResult> image_put_plain(std::span<const std::uint8_t> bytes,
                                            std::string_view ext);
ImageResult<Bytes> image_read(std::string_view hash, std::string_view ext);
ImageResult<ImagePoolListing> image_list_files();
Status<ImageError> image_delete_plain(std::string_view hash, std::string_view ext);
Status<ImageError> image_delete_vault(std::string_view hash);
Status<ImageError> image_encrypt_to_vault(std::string_view hash, std::string_view ext);
Status<ImageError> image_decrypt_from_vault(std::string_view hash, std::string_view ext);

// For the Markdown export: the bytes, or nothing (no file, or only a vault file while the vault
// is locked), or the failure.
ImageResult<std::optional<Bytes>> read_export_bytes(std::string_view hash, std::string_view ext);

// --- Download ----------------------------------------------------------------------------------

inline constexpr std::size_t kMaxDownloadBytes = 16 * 1024 * 1024;   // that size included
inline constexpr std::chrono::milliseconds kDownloadTimeout{15000};  // connect to end of body

// The pool extension of a normalized Content-Type ("image/jpeg" → "jpg"); nothing for others.
std::optional<std::string_view> extension_for_content_type(std::string_view type);
// The Content-Type header as the table is looked up with: visible ASCII and tabs only, the part
// before the first ";", trimmed, ASCII letters lowered; empty when absent or unreadable.
std::string normalize_content_type(const std::optional<std::string>& header);

// Fetches an http(s) image and stores it in the plain pool. `timeout` exists for tests; the
// command always uses kDownloadTimeout.
ImageResult<ImageDownloadResult> image_download_to_pool(
    const std::string& url, std::chrono::milliseconds timeout = kDownloadTimeout);

// --- The corvel-image scheme --------------------------------------------------------------------

// The media type served for an extension; "application/octet-stream" outside the table.
std::string_view mime_for_ext(std::string_view ext);
// The bytes of a reference for the scheme (held in a string, as its answer carries them), or
// the text of its 404 answer.
Result<std::string, std::string> read_for_protocol(std::string_view hash, std::string_view ext);
// One request of "corvel-image://{hash}.{ext}": 200 with the bytes, 400 or 404 with a short
// text. Never raises.
platform::SchemeResponse serve(const std::string& uri);

// image_put_plain, image_read, image_list_files, image_delete_plain, image_delete_vault,
// image_encrypt_to_vault, image_decrypt_from_vault, image_download_to_pool (main thread).
void register_commands(Host& host);

}  // namespace quenlow::images
