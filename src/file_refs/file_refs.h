#pragma once
// References to files on disk, and the folder scans of the two imports.
//
// A bookmark is our own small record (path, device, inode, birth time, size, name), versioned
// and written as padded standard Base64. Resolving it answers the path when something is still
// there (stale when it is another inode now), else looks for the same inode, and then for the
// same name, size and birth time, near where the file was: in its old folder, then in the tree
// of the folder above (or of the nearest one still there, when whole folders were renamed). The
// search stays on the file's own device, never follows a link or enters a mount point, and does not
// search network file systems at all.
//
// Opening a referenced file refuses executables by their content type: a reference may come
// from an agent or an imported vault, and one click must not run a program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/result.h"
#include "host/host.h"
#include "platform/api/platform.h"

namespace quenlow::file_refs {

using FileRefError = ErrorRecord;
template <class T>
using FileRefResult = Result<T, FileRefError>;

struct Resolved {
  std::string path;
  bool stale = false;
};

// {"bookmark_failed", …} when the path is not absolute or cannot be read.
FileRefResult<std::string> create_bookmark(const std::string& path);
// {"bad_bookmark", …} for text that is not canonical padded Base64 or not one of our records;
// {"unavailable", …} when the file cannot be found.
FileRefResult<Resolved> resolve_bookmark(const std::string& bookmark);

struct FileMeta {
  std::string path;
  std::string name;
  std::optional<std::string> ext;  // lower-cased
  int depth = 0;
};

struct MarkdownNoteFile {
  std::string path;
  std::string name;
  std::string content;
  std::int64_t created_at_ms = 0;
  std::int64_t modified_at_ms = 0;
};

// What a scan found, and how many entries it passed by because they could not be read (or
// their name was not valid UTF-8, so the path could not be used again).
template <class T>
struct Scan {
  std::vector<T> files;
  std::size_t unreadable = 0;
};

// Every regular file below `folder` (hidden entries, packages and links left out). Only the
// folder itself failing to list is {"scan_failed", …}.
FileRefResult<Scan<FileMeta>> scan_folder(const std::string& folder);
// Every ".md"/".markdown" note below `folder` with its text and times; the same rules.
FileRefResult<Scan<MarkdownNoteFile>> scan_vault(const std::string& folder);

// A folder name that marks a package, which the scans neither list nor enter.
bool is_package_name(const std::string& name);

// {"open_failed", …}; executables are refused.
Status<FileRefError> open_file(platform::Opener& opener, const std::string& path);
// `app` is the .desktop file the user chose.
Status<FileRefError> open_file_with(platform::Opener& opener, const std::string& path,
                                    const std::string& app);
// {"preview_failed", …}; executables are refused.
Status<FileRefError> preview_file(platform::Opener& opener, const std::string& path);

// The content types (and their subtypes) that are never launched from a reference; empty
// when the file may be opened, else the type found.
std::optional<std::string> executable_type(const std::string& path);

Json to_json(const Resolved& r);
Json to_json(const FileMeta& m);
Json to_json(const MarkdownNoteFile& n);

// file_bookmark_create, file_bookmark_create_many, file_bookmark_resolve, file_open,
// file_open_with, file_preview, file_scan_folder, markdown_scan_vault.
void register_commands(Host& host);

}  // namespace quenlow::file_refs
