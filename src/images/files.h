#pragma once
// File access of the pool. Failures carry the operating system's description of the fault.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace quenlow::images::files {

// Whether anything is at the path (symbolic links followed).
bool exists(const std::filesystem::path& path);
// The size of what is at the path, when it can be found out.
std::optional<std::uintmax_t> size_of(const std::filesystem::path& path);
Result<std::vector<std::uint8_t>, std::string> read_all(const std::filesystem::path& path);
// The same into text, for answers whose body is a string (no second copy of a large image).
Result<std::string, std::string> read_all_text(const std::filesystem::path& path);
// Hands the file's bytes to `each` in pieces of at most 64 KiB (no buffer of the whole file);
// false when it cannot be opened or read, or when `each` answers false to stop early.
bool read_chunks(const std::filesystem::path& path,
                 const std::function<bool(std::span<const std::uint8_t>)>& each);
// Whether the file holds exactly these bytes.
bool same_content(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// A temporary file in the target's folder, written, flushed and renamed over the target, so the
// target holds either its old content or all of the new. The temporary file is removed when a
// step fails. Created 0666 before the process's file-creation mask, like a plain write.
Status<std::string> write_atomic(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes);
// Removes the file; a file that is already gone is success.
Status<std::string> remove(const std::filesystem::path& path);

}  // namespace quenlow::images::files
