#pragma once
// The disk side of the Markdown export. The interface decides every file name and every text;
// these operations only read and write below a folder the user picked in a folder dialog of
// this process (or its "quenlow-export" subfolder), and never follow a symbolic link out of it.
// Every file is written atomically: a temporary file beside the target, flushed, then renamed.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "host/host.h"
#include "images/images.h"

namespace quenlow::exports {

inline constexpr std::string_view kSubfolder = "quenlow-export";
inline constexpr std::string_view kLegacySubfolder = "corvel-export";

// One Markdown file found below the export folder.
struct ExistingFile {
  std::string rel_path;                  // "/"-separated, relative to the scanned folder
  std::optional<std::string> corvel_id;  // the memo id of its front matter
};
struct ExportFile {
  std::string rel_path;
  std::string contents;
};
struct ExportImage {
  std::string hash;
  std::string ext;
  std::string rel_path;
};
struct CommitAnswer {
  std::size_t files_written = 0;
  std::size_t images_copied = 0;
  std::size_t images_missing = 0;
};
Json to_json(const ExistingFile& f);  // {"relPath","corvelId"}
Json to_json(const CommitAnswer& a);  // {"filesWritten","imagesCopied","imagesMissing"}

// A folder the commands may touch: a folder the dialog answered, or its subfolder
// "quenlow-export" (which must then not be a symbolic link).
struct ExportFolder {
  std::filesystem::path chosen;
  bool subfolder = false;
  std::filesystem::path path() const { return subfolder ? chosen / kSubfolder : chosen; }
};
using ChosenCheck = std::function<bool(const std::string& path)>;
// The folder text as the interface sends it ("<chosen>" or "<chosen>/quenlow-export", a trailing
// "/" ignored); anything else fails with "Not a folder chosen for export: {path}".
Result<ExportFolder, std::string> admit_folder(const std::string& folder,
                                               const ChosenCheck& was_chosen);

// Renames "<folder>/corvel-export" to "<folder>/quenlow-export" when the first is a directory
// (not a link) and nothing at all is at the second.
Status<std::string> adopt_legacy_subfolder(const ExportFolder& folder);

// Every "*.md" file below the folder, in listing order, skipping directories named
// "attachments"; an empty list when the folder is not a directory yet.
Result<std::vector<ExistingFile>, std::string> scan_folder(const ExportFolder& folder);

// The memo id of a Markdown text's front matter ("quenlow-id:", or the older "corvel-id:").
std::optional<std::string> front_matter_id(std::string_view text);

// The reader of image bytes (the image pool's export reader in the command).
using ImageReader = std::function<images::ImageResult<std::optional<images::Bytes>>(
    std::string_view hash, std::string_view ext)>;

// Writes the files (replacing what is there) and copies the images that are not there yet.
// The first failure ends it; what was written before stays.
Result<CommitAnswer, std::string> commit(const ExportFolder& folder,
                                         const std::vector<ExportFile>& files,
                                         const std::vector<ExportImage>& images,
                                         const ImageReader& read_image);

// export_adopt_legacy_subfolder, export_scan_folder, export_commit (asynchronous tasks, so the
// window stays responsive while a large export is written).
void register_commands(Host& host);

}  // namespace quenlow::exports
