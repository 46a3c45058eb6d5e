#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/quote.h"
#include "core/text.h"
#include "exports/exports.h"

namespace quenlow::exports {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::strerror(err); }

using files::Fd;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_link_at(int dirfd, const char* name) {
  struct stat st {};
  return ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

std::string strip_trailing_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The chosen folder, created with its missing parents (it may itself be reached through a link:
// the user picked it), and below it the subfolder, which must be a real directory.
Result<Fd, std::string> open_export_folder(const ExportFolder& folder, bool create) {
  const fs::path target = folder.path();
  if (create) {
    std::error_code ec;
    fs::create_directories(folder.chosen, ec);
    if (ec)
      return Err("Failed to create " + quenlow::quoted(folder.chosen.string()) + ": " +
                 ec.message());
  }
  Fd fd(::open(folder.chosen.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) {
    const int err = errno;
    return Err((create ? "Failed to create " : "Failed to read ") +
               quenlow::quoted(target.string()) + ": " + os_error(err));
  }
  if (!folder.subfolder) return fd;
  const std::string name(kSubfolder);
  if (create && ::mkdirat(fd.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
    return Err("Failed to create " + quenlow::quoted(target.string()) + ": " + os_error(errno));
  if (is_link_at(fd.get(), name.c_str()))
    return Err("Unsafe export folder: " + quenlow::quoted(target.string()));
  Fd sub(::openat(fd.get(), name.c_str(), kDirFlags));
  if (!sub.ok()) {
    const int err = errno;
    if (err == ELOOP) return Err("Unsafe export folder: " + quenlow::quoted(target.string()));
    return Err((create ? "Failed to create " : "Failed to read ") +
               quenlow::quoted(target.string()) + ": " + os_error(err));
  }
  return sub;
}

// --- Scan ----------------------------------------------------------------------------------------

bool has_md_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "md";
}

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::string trim_char(std::string s, char c) {
  const auto b = s.find_first_not_of(c);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(c) - b + 1);
}

// The whole file when it is a regular file that can be read; opened without following a link
// and without blocking on a pipe.
std::optional<std::string> read_regular(int dirfd, const char* name) {
  Fd fd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Status<std::string> walk(int dirfd, const fs::path& abs, const std::string& prefix,
                         std::vector<ExistingFile>& out) {
  const int dup_fd = ::dup(dirfd);
  DIR* dir = dup_fd < 0 ? nullptr : ::fdopendir(dup_fd);
  if (!dir) {
    const int err = errno;
    if (dup_fd >= 0) ::close(dup_fd);
    return Err("Failed to read " + quenlow::quoted(abs.string()) + ": " + os_error(err));
  }
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) return Err(os_error(errno));
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Err(os_error(errno));
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      if (name == "attachments") continue;
      const fs::path child = abs / name;
      Fd sub(::openat(dirfd, name.c_str(), kDirFlags));
      if (!sub.ok())
        return Err("Failed to read " + quenlow::quoted(child.string()) + ": " + os_error(errno));
      auto r = walk(sub.get(), child, prefix + name + "/", out);
      if (!r) return r;
      continue;
    }
    if (!has_md_extension(name)) continue;
    ExistingFile f;
    f.rel_path = text::lossy_utf8(prefix + name);
    for (auto& c : f.rel_path)
      if (c == '\\') c = '/';
    // A link is listed (its name is taken) but never read: it may point anywhere.
    if (type != DT_LNK) {
      if (auto text = read_regular(dirfd, name.c_str()); text && text::lossy_utf8(*text) == *text)
        f.corvel_id = front_matter_id(*text);
    }
    out.push_back(std::move(f));
  }
  return ok();
}

// --- Commit --------------------------------------------------------------------------------------

// The parts of a relative path, "." and empty parts dropped; nothing when the path is empty,
// absolute, climbs with "..", holds a NUL or names no file.
std::optional<std::vector<std::string>> safe_parts(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= rel.size()) {
    auto slash = rel.find('/', at);
    if (slash == std::string_view::npos) slash = rel.size();
    std::string part(rel.substr(at, slash - at));
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = slash + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

struct Target {
  Fd dir;            // the folder that holds it
  std::string name;  // its last part
  fs::path path;     // for messages
};

// Opens (creating) every folder of the path below the export folder, refusing links.
Result<Target, std::string> open_parent(int root, const fs::path& root_path,
                                        const std::string& rel) {
  auto parts = safe_parts(rel);
  if (!parts) return Err("Unsafe export path: " + rel);
  Fd dir(::dup(root));
  if (!dir.ok())
    return Err("Failed to create " + quenlow::quoted(root_path.string()) + ": " + os_error(errno));
  fs::path at = root_path;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    const std::string& part = (*parts)[i];
    at /= part;
    if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
      return Err("Failed to create " + quenlow::quoted(at.string()) + ": " + os_error(errno));
    Fd next(::openat(dir.get(), part.c_str(), kDirFlags));
    if (!next.ok()) {
      const int err = errno;
      if (err == ELOOP || is_link_at(dir.get(), part.c_str()))
        return Err("Unsafe export path: " + rel);
      return Err("Failed to create " + quenlow::quoted(at.string()) + ": " + os_error(err));
    }
    dir = std::move(next);
  }
  return Target{std::move(dir), parts->back(), at / parts->back()};
}

// Every file of a commit is first written to a temporary; one flush of each file system then
// makes them all durable before any of them replaces its target, so a crash still leaves each
// target old or new and whole, for one flush instead of one per file (10,000 per-file flushes
// took most of a 40-second export). Renames go in the order files were added; the folders are
// flushed once each afterwards.
class Batch {
 public:
  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { discard(0); }

  // Whether a target (its normalised path below the export folder) waits for its rename.
  bool holds(const std::string& key) const { return keys_.contains(key); }

  Status<std::string> add(Target target, const std::string& key, std::string_view bytes) {
    if (pending_.size() >= kMaxPending ||
        (dirs_.size() >= kMaxFolders &&
         (dirs_.empty() || dirs_.back().path != target.path.parent_path())))
      TRY(finish());
    if (dirs_.empty() || dirs_.back().path != target.path.parent_path())
      dirs_.push_back({target.path.parent_path(), std::make_shared<Fd>(std::move(target.dir))});
    auto temp = files::write_temporary_at(dirs_.back().fd->get(), target.name, bytes, false);
    if (!temp)
      return Err("Failed to write " + quenlow::quoted(target.path.string()) + ": " +
                 os_error(temp.error()));
    pending_.push_back(
        {dirs_.back().fd, std::move(target.name), std::move(temp.value()), std::move(target.path)});
    keys_.insert(key);
    return ok();
  }

  // Flushes and renames everything added. The first failure stops it: the files before it are
  // in place, the temporaries from it on are removed.
  Status<std::string> finish() {
    const bool flushed = flush_file_systems();
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const auto& p = pending_[i];
      int err = 0;
      // Where a file system could not be flushed whole, each file is flushed on its own.
      if (!flushed) {
        Fd fd(::openat(p.dir->get(), p.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.ok() || ::fsync(fd.get()) != 0) err = errno;
      }
      if (err == 0 && ::renameat(p.dir->get(), p.temp.c_str(), p.dir->get(), p.name.c_str()) != 0)
        err = errno;
      if (err != 0) {
        std::string message =
            "Failed to write " + quenlow::quoted(p.path.string()) + ": " + os_error(err);
        discard(i);
        return Err(std::move(message));
      }
    }
    sync_folders();
    pending_.clear();
    dirs_.clear();
    keys_.clear();
    return ok();
  }

 private:
  static constexpr std::size_t kMaxPending = 100000;
  // Each folder holds a descriptor until the renames: bounded well below the process's limit.
  static constexpr std::size_t kMaxFolders = 256;

  struct Pending {
    std::shared_ptr<Fd> dir;
    std::string name;
    std::string temp;
    fs::path path;
  };
  struct Folder {
    fs::path path;
    std::shared_ptr<Fd> fd;
  };

  bool flush_file_systems() const {
    std::vector<dev_t> done;
    for (const auto& d : dirs_) {
      struct stat st {};
      if (::fstat(d.fd->get(), &st) != 0) return false;
      if (std::find(done.begin(), done.end(), st.st_dev) != done.end()) continue;
      if (::syncfs(d.fd->get()) != 0) return false;
      done.push_back(st.st_dev);
    }
    return true;
  }

  void sync_folders() const {
    std::vector<const Fd*> done;
    for (const auto& p : pending_) {
      if (std::find(done.begin(), done.end(), p.dir.get()) != done.end()) continue;
      (void)::fsync(p.dir->get());
      done.push_back(p.dir.get());
    }
  }

  void discard(std::size_t from) {
    for (std::size_t i = from; i < pending_.size(); ++i)
      ::unlinkat(pending_[i].dir->get(), pending_[i].temp.c_str(), 0);
    if (from > 0) {
      pending_.resize(from);
      sync_folders();
    }
    pending_.clear();
    dirs_.clear();
    keys_.clear();
  }

  std::vector<Pending> pending_;
  std::vector<Folder> dirs_;
  std::set<std::string> keys_;
};

// The target's path below the export folder in one spelling ("." and repeated "/" dropped).
std::string key_of(const std::vector<std::string>& parts) {
  std::string key;
  for (const auto& part : parts) key += (key.empty() ? "" : "/") + part;
  return key;
}

}  // namespace

Json to_json(const ExistingFile& f) {
  Json j = Json::object();
  j["relPath"] = f.rel_path;
  j["corvelId"] = f.corvel_id ? Json(*f.corvel_id) : Json(nullptr);
  return j;
}

Json to_json(const CommitAnswer& a) {
  Json j = Json::object();
  j["filesWritten"] = a.files_written;
  j["imagesCopied"] = a.images_copied;
  j["imagesMissing"] = a.images_missing;
  return j;
}

Result<ExportFolder, std::string> admit_folder(const std::string& folder,
                                               const ChosenCheck& was_chosen) {
  const std::string path = strip_trailing_slashes(folder);
  if (!path.empty() && was_chosen(path)) return ExportFolder{path, false};
  const std::string suffix = "/" + std::string(kSubfolder);
  if (path.size() > suffix.size() && path.ends_with(suffix)) {
    const std::string parent = path.substr(0, path.size() - suffix.size());
    if (was_chosen(parent)) return ExportFolder{parent, true};
  }
  return Err("Not a folder chosen for export: " + quenlow::quoted(folder));
}

Status<std::string> adopt_legacy_subfolder(const ExportFolder& folder) {
  const fs::path base = folder.path();
  Fd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return ok();
  const std::string legacy(kLegacySubfolder), current(kSubfolder);
  struct stat st {};
  if (::fstatat(dir.get(), legacy.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
    return ok();
  if (::fstatat(dir.get(), current.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return ok();
  // Never replaces anything that appears at the new name in between.
  if (::renameat2(dir.get(), legacy.c_str(), dir.get(), current.c_str(), RENAME_NOREPLACE) != 0)
    return Err("Failed to adopt previous export folder: " + os_error(errno));
  return ok();
}

std::optional<std::string> front_matter_id(std::string_view text) {
  std::size_t at = 0;
  bool first = true;
  while (at <= text.size()) {
    auto nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view raw = text.substr(at, nl - at);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string line = trim(raw);
    at = nl + 1;
    if (first) {
      if (line != "---") return std::nullopt;
      first = false;
      continue;
    }
    if (line == "---") return std::nullopt;
    std::string value;
    if (line.starts_with("quenlow-id:"))
      value = line.substr(11);
    else if (line.starts_with("corvel-id:"))
      value = line.substr(10);
    else
      continue;
    value = trim_char(trim_char(trim(value), '"'), '\'');
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

Result<std::vector<ExistingFile>, std::string> scan_folder(const ExportFolder& folder) {
  std::vector<ExistingFile> out;
  const fs::path path = folder.path();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return out;
  // A subfolder that is a link is refused rather than read through.
  if (folder.subfolder && S_ISLNK(st.st_mode))
    return Err("Unsafe export folder: " + quenlow::quoted(path.string()));
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  auto root = open_export_folder(folder, false);
  if (!root) return Err(root.error());
  auto r = walk(root.value().get(), path, "", out);
  if (!r) return Err(r.error());
  return out;
}

Result<CommitAnswer, std::string> commit(const ExportFolder& folder,
                                         const std::vector<ExportFile>& files,
                                         const std::vector<ExportImage>& images,
                                         const ImageReader& read_image) {
  auto root = open_export_folder(folder, true);
  if (!root) return Err(root.error());
  const int root_fd = root.value().get();
  const fs::path root_path = folder.path();
  CommitAnswer answer;
  Batch batch;
  // The first failure ends the commit; what was written before it still goes in place.
  auto failed = [&batch](std::string message) -> Result<CommitAnswer, std::string> {
    if (auto done = batch.finish(); !done) return Err(done.error());
    return Err(std::move(message));
  };

  for (const auto& f : files) {
    auto t = open_parent(root_fd, root_path, f.rel_path);
    if (!t) return failed(t.error());
    auto& target = t.value();
    if (is_link_at(target.dir.get(), target.name.c_str()))
      return failed("Unsafe export path: " + f.rel_path);
    if (auto added = batch.add(std::move(target), key_of(*safe_parts(f.rel_path)), f.contents);
        !added)
      return failed(added.error());
    ++answer.files_written;
  }

  for (const auto& img : images) {
    auto parts = safe_parts(img.rel_path);
    if (!parts) return failed("Unsafe export path: " + img.rel_path);
    // Present already (whatever it is, a link included), or written earlier in this commit:
    // counted, never read or rewritten. The check walks without following links, so a linked
    // folder does not hide the image.
    bool present = batch.holds(key_of(*parts));
    if (!present) {
      Fd dir(::dup(root_fd));
      present = true;
      for (std::size_t i = 0; i + 1 < parts->size() && dir.ok(); ++i) {
        Fd next(::openat(dir.get(), (*parts)[i].c_str(), kDirFlags));
        if (!next.ok()) present = false;
        dir = std::move(next);
      }
      struct stat st {};
      present = present && dir.ok() &&
                ::fstatat(dir.get(), parts->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (present) {
      ++answer.images_copied;
      continue;
    }
    auto bytes = read_image(img.hash, img.ext);
    if (!bytes || !bytes.value()) {
      ++answer.images_missing;
      continue;
    }
    auto t = open_parent(root_fd, root_path, img.rel_path);
    if (!t) return failed(t.error());
    const auto& b = *bytes.value();
    if (auto added = batch.add(std::move(t.value()), key_of(*parts),
                               std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        !added)
      return failed(added.error());
    ++answer.images_copied;
  }
  if (auto done = batch.finish(); !done) return Err(done.error());
  return answer;
}

}  // namespace quenlow::exports
