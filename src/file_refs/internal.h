#pragma once
// The bookmark record and the pieces the scans share; the tests read them too.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quenlow::file_refs {

inline constexpr char kBookmarkMagic[4] = {'Q', 'B', 'M', 'K'};
inline constexpr std::uint8_t kBookmarkVersion = 1;
inline constexpr std::size_t kMaxPathBytes = 4096;
// Entries the search for a moved file looks at before it gives up, and how deep it goes
// below the folder above the file's old folder.
inline constexpr std::size_t kSearchBudget = 200000;
inline constexpr int kSearchDepth = 8;
// The wide search, after the nearby one failed: the home folder and the folders imported
// from, to this many entries, this deep and for this long.
inline constexpr std::size_t kWideSearchBudget = 1000000;
inline constexpr int kWideSearchDepth = 32;
inline constexpr std::chrono::milliseconds kWideSearchTime{3000};
inline constexpr std::size_t kImportRootsKept = 16;

// A folder the user imported from, searched (after the home folder) for moved files.
void remember_import_root(const std::string& folder);

struct BookmarkRecord {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth_sec = 0;  // 0 with birth_nsec 0: the file system keeps no birth time
  std::uint32_t birth_nsec = 0;
  std::uint64_t size = 0;
  std::string name;
  bool has_birth() const { return birth_sec != 0 || birth_nsec != 0; }
};

std::vector<std::uint8_t> encode_record(const BookmarkRecord& r);
// Strict: the magic, a known version, every length within the data and the data used up, an
// absolute UTF-8 path without NUL whose last part is the name. Answers what was wrong.
Result<BookmarkRecord, std::string> decode_record(const std::vector<std::uint8_t>& data);

// What statx tells about a path (links not followed when `follow` is false), never mounting.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth_sec = 0;
  std::uint32_t birth_nsec = 0;
  std::int64_t mtime_sec = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // permission bits
  bool is_dir = false;
  bool is_regular = false;
};
// errno on failure.
Result<FileIdentity, int> identify(const std::string& path, bool follow = true);
Result<FileIdentity, int> identify_at(int dirfd, const char* name);

// The file's own last path part.
std::string base_name(std::string_view path);
// Lower-cased ASCII letters.
std::string ascii_lower(std::string_view s);

}  // namespace quenlow::file_refs
