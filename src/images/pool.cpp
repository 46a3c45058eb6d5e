/*
 * Keeps images in two folders of the active workspace, one plain and one encrypted, both addressed
 * by the hash of the image's bytes. Operations that take a reference check its form first, then
 * look up the workspace, and only then build paths and touch files. Reading prefers the plain file
 * and turns to the vault file only when no plain one exists. Sealing and opening copy an image
 * from one folder to the other and leave the source in place. Nothing is remembered between calls:
 * the state is the files, the configuration and the vault's key.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "core/quote.h"
#include "core/text.h"
#include "workspace/config.h"
#include "images/files.h"
#include "images/images.h"
#include "images/internal.h"
#include "vault/vault.h"

namespace quenlow::images {

namespace fs = std::filesystem;
using detail::error;
using detail::q;
using detail::vault_failure;

Outcome fail(const ImageError& e) { return fail_record(e.code, e.message); }

// Both keys are present even for an empty pool, as empty arrays rather than null.
Json to_json(const ImagePoolListing& listing) {
  Json plain = Json::array();
  for (const auto& e : listing.plain) plain.push_back(Json{{"hash", e.hash}, {"ext", e.ext}});
  Json vault = Json::array();
  for (const auto& h : listing.vault) vault.push_back(h);
  return Json{{"plain", std::move(plain)}, {"vault", std::move(vault)}};
}

Json to_json(const PutPlainResult& r) { return Json{{"hash", r.hash}, {"byteSize", r.byte_size}}; }

Json to_json(const ImageDownloadResult& r) {
  return Json{{"hash", r.hash}, {"ext", r.ext}, {"byteSize", r.byte_size}};
}

namespace detail {

ImageError error(std::string code, std::string message) {
  return {std::move(code), std::move(message)};
}

ImageError vault_failure(const vault::VaultError& e) {
  std::string text;
  try {
    text = vault::to_json_text(e);
  } catch (const std::exception&) {
    text = "{}";  // a message that is not UTF-8 cannot be written as JSON
  }
  return error("vault_error", std::move(text));
}

std::string q(const fs::path& path) { return quenlow::quoted(path.string()); }

}  // namespace detail

namespace {

constexpr std::size_t kEnvelopeOverhead = vault::kNonceSize + vault::kTagSize;

// Writes the high half of each byte first: 0x3a gives digits[3] and digits[10], so "3a". The
// digits must stay lower case, because the result is compared with names that passed
// validate_hash.
std::string hex_of(std::span<const unsigned char> digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char b : digest) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_any_hex(char c) { return is_lower_hex(c) || (c >= 'A' && c <= 'F'); }

// Wider than validate_hash on purpose of listing only: names are reported in the case they have on
// disk.
bool is_hash_of_any_case(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), is_any_hex);
}

// Creates missing parents too, so the first image of a workspace gets both images/ and its shard
// folder. A folder that already exists is no error.
Status<ImageError> ensure_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err(error("mkdir", "Failed to create " + q(dir) + ": " + ec.message()));
  return ok();
}

// The folder must exist by now, since the temporary file is created beside the target; callers run
// ensure_folder first.
Status<ImageError> store(const fs::path& path, std::span<const std::uint8_t> bytes) {
  auto w = files::write_atomic(path, bytes);
  if (!w) return Err(error("write", "Failed to write " + q(path) + ": " + w.error()));
  return ok();
}

// A plain file is whole when its bytes hash to its name.
bool plain_is_whole(const fs::path& path, std::string_view hash) {
  // The smart pointer frees the digest context on every return path below.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  // Hashes piece by piece, so a large file is never held in memory whole. A failed update answers
  // false, which also ends the reading.
  bool read = files::read_chunks(path, [&](std::span<const std::uint8_t> piece) {
    return EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) == 1;
  });
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A file that cannot be read counts as not whole, which leads the caller to write it again.
  if (!read || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return false;
  return hex_of(std::span<const unsigned char>(md, len)) == hash;
}

// A vault file is whole when it opens under the key to the named image. While the vault is
// locked only its size can be judged: the plain image's size plus the envelope's nonce and tag,
// or at least an empty envelope when no plain image is left to compare with.
bool vault_is_whole(const fs::path& vault, const fs::path& plain, std::string_view hash) {
  // With the key at hand the contents decide: the envelope must decrypt, and the result must hash
  // to the name the file carries.
  if (auto key = vault::require_unlocked()) {
    auto envelope = files::read_all(vault);
    if (!envelope) return false;
    auto opened = vault::decrypt_bytes_with(key.value(), envelope.value(), vault::kImageLabel);
    return opened && sha256_hex(opened.value()) == hash;
  }
  auto size = files::size_of(vault);
  if (!size) return false;
  // A plain image of 1000 bytes needs a vault file of exactly 1000 + kEnvelopeOverhead bytes; one
  // byte more or less means it is not whole.
  if (auto plain_size = files::size_of(plain)) return *size == *plain_size + kEnvelopeOverhead;
  return *size >= kEnvelopeOverhead;
}

// Both possible places of one image, built from a single reading of the configuration so that they
// belong to the same workspace. Neither file need exist.
struct Reference {
  fs::path folder;
  fs::path plain;
  fs::path vault;
};

// The checks of every command, in their order: hash, extension, workspace.
ImageResult<Reference> resolve(std::string_view hash, std::string_view ext) {
  // Both checks must pass before a path is built: the characters they allow include no separator
  // and no dot, so the names cannot lead out of the pool's folders.
  TRY(validate_hash(hash));
  TRY(validate_ext(ext));
  const fs::path folder = TRY(require_active_folder());
  return Reference{folder, plain_path(folder, hash, ext), vault_path(folder, hash)};
}

}  // namespace

namespace detail {

// The caller must pass the hash of these very bytes; it is not computed again here.
Status<ImageError> store_plain(const fs::path& folder, std::string_view hash, std::string_view ext,
                               std::span<const std::uint8_t> bytes) {
  const fs::path path = plain_path(folder, hash, ext);
  // Compares contents, not mere presence, so a truncated file under the right name is replaced.
  if (files::same_content(path, bytes)) return ok();
  TRY(ensure_folder(path.parent_path()));
  return store(path, bytes);
}

}  // namespace detail

// --- Shared pieces -----------------------------------------------------------------------------

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  static const unsigned char empty = 0;
  // An empty span may carry a null pointer, so the digest gets the address of a real byte with
  // length 0, which yields the hash of empty input.
  if (EVP_Digest(bytes.empty() ? &empty : bytes.data(), bytes.size(), md, &len, EVP_sha256(),
                 nullptr) != 1)
    return {};  // matches no valid hash, so nothing is taken as whole
  return hex_of(std::span<const unsigned char>(md, len));
}

// Refusing upper case gives each image a single spelling, and so a single file name per extension.
Status<ImageError> validate_hash(std::string_view hash) {
  if (hash.size() != 64 || !std::all_of(hash.begin(), hash.end(), is_lower_hex))
    return Err(error("bad_hash", "Hash must be a 64-char lowercase hex string"));
  return ok();
}

// "jpeg" passes; "JPG", "tar.gz" and an empty text do not. Without dots in it, the extension is
// what follows the only dot of a plain file's name.
Status<ImageError> validate_ext(std::string_view ext) {
  auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (ext.empty() || ext.size() > 8 || !std::all_of(ext.begin(), ext.end(), allowed))
    return Err(error("bad_ext", "Extension must be 1-8 lowercase alphanum chars"));
  return ok();
}

// Checks only that a path is configured, not that the folder exists on disk.
ImageResult<fs::path> require_active_folder() {
  auto active = workspace::read_config().active_path;
  if (!active) return Err(error("no_active_data_source", "No active data source configured"));
  return fs::path(*active);
}

// Hash "ab12…" with "png" becomes images/ab/ab12….png. Two hex characters spread the files over at
// most 256 folders. The hash must be validated beforehand.
fs::path plain_path(const fs::path& folder, std::string_view hash, std::string_view ext) {
  std::string name(hash);
  name += '.';
  name += ext;
  return folder / "images" / std::string(hash.substr(0, 2)) / name;
}

// The image's extension is not part of the name, so one vault file serves a hash whatever
// extension is asked for.
fs::path vault_path(const fs::path& folder, std::string_view hash) {
  return folder / "vault" / (std::string(hash) + ".enc");
}

// --- Pool operations ---------------------------------------------------------------------------

ImageResult<PutPlainResult> image_put_plain(std::span<const std::uint8_t> bytes,
                                            std::string_view ext) {
  TRY(validate_ext(ext));
  const fs::path folder = TRY(require_active_folder());
  // The name comes from the bytes received, never from the caller. The same bytes put under two
  // extensions make two files with one hash.
  std::string hash = sha256_hex(bytes);
  TRY(detail::store_plain(folder, hash, ext, bytes));
  return PutPlainResult{std::move(hash), bytes.size()};
}

ImageResult<Bytes> image_read(std::string_view hash, std::string_view ext) {
  const Reference r = TRY(resolve(hash, ext));
  if (files::exists(r.plain)) {
    auto bytes = files::read_all(r.plain);
    // A plain file that exists but cannot be read is a failure; the vault copy is not tried in its
    // place.
    if (!bytes) return Err(error("read", "Failed to read " + q(r.plain) + ": " + bytes.error()));
    return std::move(bytes).value();
  }
  if (files::exists(r.vault)) {
    auto envelope = files::read_all(r.vault);
    if (!envelope)
      return Err(error("read", "Failed to read " + q(r.vault) + ": " + envelope.error()));
    // The key is asked for after the file was read, so an unreadable vault file reports `read`
    // even while the vault is locked.
    auto key = vault::require_unlocked();
    if (!key) return Err(vault_failure(key.error()));
    auto opened = vault::decrypt_bytes_with(key.value(), envelope.value(), vault::kImageLabel);
    if (!opened) return Err(vault_failure(opened.error()));
    return std::move(opened).value();
  }
  return Err(error("not_found", "No image bytes for hash " + std::string(hash)));
}

namespace {

// Lists a folder of the pool, handing each entry to `each`; an entry that cannot be read ends
// the listing of that folder, a folder that cannot be opened fails with `read_dir`.
template <class F>
Status<ImageError> list_folder(const fs::path& dir, F&& each) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return Err(error("read_dir", "Failed to read " + q(dir) + ": " + ec.message()));
  while (it != end) {
    // A failure from the callback ends the listing and is passed on, unlike a failed step to the
    // next entry, which keeps what was found so far.
    if (auto r = each(*it); !r) return r;
    it.increment(ec);
    if (ec) break;
  }
  return ok();
}

// "{64 hex of either case}.{ext}", split at the last ".".
std::optional<PlainEntry> parse_file_name(const std::string& name) {
  // "{hash}.tar.gz" splits into "{hash}.tar" and "gz"; the first part is then longer than 64
  // characters and the name is refused.
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  PlainEntry e{name.substr(0, dot), name.substr(dot + 1)};
  // The extension is bound for JSON text, which must be UTF-8; the hash is plain hex and needs no
  // such check.
  if (!is_hash_of_any_case(e.hash) || e.ext.empty() || !text::is_utf8(e.ext)) return std::nullopt;
  return e;
}

}  // namespace

// Walks images/ two levels deep and vault/ one level. A missing folder adds nothing, while a shard
// that cannot be opened fails the whole listing. Entries come in directory order, unsorted.
ImageResult<ImagePoolListing> image_list_files() {
  const fs::path folder = TRY(require_active_folder());
  ImagePoolListing out;

  const fs::path images = folder / "images";
  if (files::exists(images)) {
    auto listed = list_folder(images, [&](const fs::directory_entry& shard) -> Status<ImageError> {
      std::error_code ec;
      if (!shard.is_directory(ec)) return ok();  // files directly in images/ are not the pool's
      return list_folder(shard.path(), [&](const fs::directory_entry& file) -> Status<ImageError> {
        std::error_code fec;
        if (!file.is_regular_file(fec)) return ok();
        if (auto e = parse_file_name(file.path().filename().string()))
          out.plain.push_back(std::move(*e));
        return ok();
      });
    });
    TRY(std::move(listed));
  }

  const fs::path vault = folder / "vault";
  if (files::exists(vault)) {
    auto listed = list_folder(vault, [&](const fs::directory_entry& file) -> Status<ImageError> {
      std::error_code ec;
      if (!file.is_regular_file(ec)) return ok();
      auto e = parse_file_name(file.path().filename().string());
      // The suffix is dropped here: the vault list holds bare hashes.
      if (e && e->ext == "enc") out.vault.push_back(std::move(e->hash));
      return ok();
    });
    TRY(std::move(listed));
  }
  return out;
}

Status<ImageError> image_delete_plain(std::string_view hash, std::string_view ext) {
  const Reference r = TRY(resolve(hash, ext));
  // Removes this extension's file alone; the shard folder and any vault copy stay.
  auto removed = files::remove(r.plain);
  if (!removed)
    return Err(error("delete", "Failed to delete " + q(r.plain) + ": " + removed.error()));
  return ok();
}

Status<ImageError> image_delete_vault(std::string_view hash) {
  // Checked directly instead of through resolve(), which also demands an extension.
  TRY(validate_hash(hash));
  const fs::path folder = TRY(require_active_folder());
  const fs::path path = vault_path(folder, hash);
  auto removed = files::remove(path);
  if (!removed) return Err(error("delete", "Failed to delete " + q(path) + ": " + removed.error()));
  return ok();
}

Status<ImageError> image_encrypt_to_vault(std::string_view hash, std::string_view ext) {
  const Reference r = TRY(resolve(hash, ext));
  // Already sealed: nothing to do, and the vault need not be unlocked for it.
  if (files::exists(r.vault) && vault_is_whole(r.vault, r.plain, hash)) return ok();
  auto bytes = files::read_all(r.plain);
  if (!bytes)
    return Err(error("read", "Failed to read plain source " + q(r.plain) + ": " + bytes.error()));
  // Needed only from here on, so a missing plain source is reported as `read` before a locked
  // vault is.
  auto key = vault::require_unlocked();
  if (!key) return Err(vault_failure(key.error()));
  // Opening must use the same label, or decryption fails.
  auto sealed = vault::encrypt_bytes_with(key.value(), bytes.value(), vault::kImageLabel);
  if (!sealed) return Err(vault_failure(sealed.error()));
  TRY(ensure_folder(r.vault.parent_path()));
  // The plain file stays: removing it is the caller's decision.
  return store(r.vault, sealed.value());
}

Status<ImageError> image_decrypt_from_vault(std::string_view hash, std::string_view ext) {
  const Reference r = TRY(resolve(hash, ext));
  // Hashing the file rather than testing for it lets a damaged plain copy be restored from the
  // vault. When it is whole, no key is needed.
  if (files::exists(r.plain) && plain_is_whole(r.plain, hash)) return ok();
  auto envelope = files::read_all(r.vault);
  if (!envelope)
    return Err(
        error("read", "Failed to read vault source " + q(r.vault) + ": " + envelope.error()));
  auto key = vault::require_unlocked();
  if (!key) return Err(vault_failure(key.error()));
  auto opened = vault::decrypt_bytes_with(key.value(), envelope.value(), vault::kImageLabel);
  if (!opened) return Err(vault_failure(opened.error()));
  TRY(ensure_folder(r.plain.parent_path()));
  // The vault file stays.
  return store(r.plain, opened.value());
}

// Reads like image_read, but a missing image and a locked vault give an empty optional instead of
// an error. An image of zero bytes is still a present value.
ImageResult<std::optional<Bytes>> read_export_bytes(std::string_view hash, std::string_view ext) {
  const Reference r = TRY(resolve(hash, ext));
  if (files::exists(r.plain)) {
    auto bytes = files::read_all(r.plain);
    if (!bytes) return Err(error("read", "Failed to read " + q(r.plain) + ": " + bytes.error()));
    return std::optional<Bytes>(std::move(bytes).value());
  }
  if (!files::exists(r.vault)) return std::optional<Bytes>();
  auto envelope = files::read_all(r.vault);
  if (!envelope)
    return Err(error("read", "Failed to read " + q(r.vault) + ": " + envelope.error()));
  auto key = vault::require_unlocked();
  if (!key) return std::optional<Bytes>();  // a locked vault exports no hidden images
  auto opened = vault::decrypt_bytes_with(key.value(), envelope.value(), vault::kImageLabel);
  // With the vault unlocked, an envelope that does not open is a failure, so the export does not
  // mistake it for a missing image.
  if (!opened) return Err(vault_failure(opened.error()));
  return std::optional<Bytes>(std::move(opened).value());
}

}  // namespace quenlow::images
