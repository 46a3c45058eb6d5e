#pragma once
// Pieces shared by the pool, the download and the scheme; not part of the module's interface.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "images/images.h"
#include "vault/vault.h"

namespace quenlow::images::detail {

ImageError error(std::string code, std::string message);
// `vault_error` carrying the vault's own record as compact JSON text.
ImageError vault_failure(const vault::VaultError& e);
// The path in double quotes, as host messages write paths.
std::string q(const std::filesystem::path& path);

// Stores bytes under their hash in the plain pool: nothing is written when the file there
// already holds exactly these bytes; otherwise the shard folder is created (`mkdir`) and the
// file written (`write`).
Status<ImageError> store_plain(const std::filesystem::path& folder, std::string_view hash,
                               std::string_view ext, std::span<const std::uint8_t> bytes);

}  // namespace quenlow::images::detail
