#include "workspace/move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "workspace/config.h"

namespace fs = std::filesystem;

namespace quenlow::workspace {

namespace {

// The folders of the image pool inside a workspace folder: plain images and sealed ones.
constexpr std::string_view kPoolFolders[] = {"images", "vault"};

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

fs::path in_folder(const std::string& folder, std::string_view name, std::string_view suffix = "") {
  return fs::path(folder) / (std::string(name) + std::string(suffix));
}

std::string error_text(int err) { return std::strerror(err); }

// Copies the workspace's own files from one folder to another and takes them back out of
// either side. Paths are kept relative to the two folders.
class Mover {
 public:
  Mover(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}

  // Lists what the move carries: every regular file of the pool folders, then the database's
  // companions, then the database itself (links are not followed and not carried).
  std::optional<std::string> list() {
    for (std::string_view pool : kPoolFolders) {
      std::error_code ec;
      if (!fs::is_directory(fs::symlink_status(from_ / pool, ec))) continue;
      pool_dirs_.emplace_back(pool);
      fs::recursive_directory_iterator it(from_ / pool, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        auto status = it->symlink_status(ec);
        if (ec) break;
        fs::path rel = it->path().lexically_relative(from_);
        if (fs::is_directory(status))
          pool_dirs_.push_back(rel);
        else if (fs::is_regular_file(status))
          pool_files_.push_back(rel);
      }
      if (ec) return ec.message();
    }
    for (std::string_view suffix : kDbSuffixes) {
      if (suffix.empty()) continue;
      fs::path companion = std::string(kDbFile) + std::string(suffix);
      if (present(from_ / companion)) db_files_.push_back(companion);
    }
    db_files_.emplace_back(kDbFile);  // last: the target reads as a workspace only once it is whole
    return std::nullopt;
  }

  // Copies every listed file, each flushed to disk, then flushes every target folder that
  // gained an entry. The database and its companions are copied under temporary names and
  // take their own names only once all else is in place.
  std::optional<std::string> copy() {
    std::vector<char> buffer(1 << 20);
    for (const fs::path& rel : pool_files_) {
      auto temp = copy_to_temporary(rel, buffer);
      if (!temp) return error_text(temp.error());
      if (auto err = take_name(rel, temp.value())) return error_text(*err);
    }
    std::vector<std::string> db_temps;
    for (const fs::path& rel : db_files_) {
      auto temp = copy_to_temporary(rel, buffer);
      if (!temp) return error_text(temp.error());
      db_temps.push_back(temp.value());
    }
    for (std::size_t i = 0; i < db_files_.size(); ++i)
      if (auto err = take_name(db_files_[i], db_temps[i])) return error_text(*err);
    for (auto& [rel, dir] : target_dirs_)
      if (::fsync(dir.fd.get()) != 0) return error_text(errno);
    return std::nullopt;
  }

  // Takes out of the target what this move put there, so a failed move leaves the target
  // as it found it.
  void roll_back() {
    for (auto it = temps_.rbegin(); it != temps_.rend(); ++it)
      ::unlinkat(target_dirs_.at(it->first).fd.get(), it->second.c_str(), 0);
    for (auto it = written_.rbegin(); it != written_.rend(); ++it)
      ::unlinkat(target_dirs_.at(it->parent_path()).fd.get(), it->filename().c_str(), 0);
    for (auto it = created_dirs_.rbegin(); it != created_dirs_.rend(); ++it)
      ::unlinkat(target_dirs_.at(it->parent_path()).fd.get(), it->filename().c_str(), AT_REMOVEDIR);
  }

  // Removes from the source what was copied: the database first (the folder then no longer
  // reads as a workspace), then the pool's files and the pool folders left empty. Files of
  // the user's own stay, and so does any folder holding them. Failures are ignored.
  void remove_sources() {
    for (const auto* list : {&db_files_, &pool_files_})
      for (const fs::path& rel : *list) ::unlink((from_ / rel).c_str());
    for (auto it = pool_dirs_.rbegin(); it != pool_dirs_.rend(); ++it)
      ::rmdir((from_ / *it).c_str());
  }

 private:
  struct Dir {
    files::Fd fd;
  };

  // The target folder for `rel`'s parent, created (with its parents) when missing.
  Result<int, int> target_dir(const fs::path& rel_dir) {
    if (auto it = target_dirs_.find(rel_dir); it != target_dirs_.end()) return it->second.fd.get();
    int fd = -1;
    if (rel_dir.empty()) {
      fd = ::open(to_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
      auto parent = target_dir(rel_dir.parent_path());
      if (!parent) return parent;
      const std::string name = rel_dir.filename().string();
      if (::mkdirat(parent.value(), name.c_str(), 0777) == 0)
        created_dirs_.push_back(rel_dir);
      else if (errno != EEXIST)
        return Err(errno);
      fd = ::openat(parent.value(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return Err(errno);
    target_dirs_.emplace(rel_dir, Dir{files::Fd(fd)});
    return fd;
  }

  // Copies `rel` from the source into a new temporary in its target folder, flushed to disk
  // and with the source's permission bits; answers the temporary's name.
  Result<std::string, int> copy_to_temporary(const fs::path& rel, std::vector<char>& buffer) {
    auto dir = target_dir(rel.parent_path());
    if (!dir) return Err(dir.error());
    files::Fd in(::open((from_ / rel).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0) return Err(errno);
    auto created =
        files::create_temporary_at(dir.value(), rel.filename().string(), st.st_mode & 0777);
    if (!created) return Err(created.error());
    files::Fd out = std::move(created.value().fd);
    temps_.emplace_back(rel.parent_path(), created.value().name);
    for (;;) {
      ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Err(errno);
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        ssize_t w = ::write(out.get(), buffer.data() + at, static_cast<std::size_t>(n - at));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return Err(errno);
        at += w;
      }
    }
    if (::fsync(out.get()) != 0) return Err(errno);
    if (int err = out.close(); err != 0) return Err(err);
    return created.value().name;
  }

  // Renames a temporary to `rel`'s own name in the target.
  std::optional<int> take_name(const fs::path& rel, const std::string& temp) {
    const int dir = target_dirs_.at(rel.parent_path()).fd.get();
    const std::string name = rel.filename().string();
    // A pool file already at the target has this file's name, and so (names are content
    // hashes) its bytes: it is replaced, and a failed move leaves it there.
    const bool existed = ::faccessat(dir, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return errno;
    std::erase(temps_, std::pair{rel.parent_path(), temp});
    if (!existed) written_.push_back(rel);
    return std::nullopt;
  }

  fs::path from_, to_;
  std::vector<fs::path> pool_dirs_, pool_files_, db_files_;
  std::map<fs::path, Dir> target_dirs_;
  std::vector<fs::path> created_dirs_, written_;
  std::vector<std::pair<fs::path, std::string>> temps_;
};

}  // namespace

bool holds_workspace(const std::string& folder) {
  return present(in_folder(folder, kDbFile)) || present(in_folder(folder, kLegacyDbFile));
}

Outcome move_workspace(const std::string& from, const std::string& to) {
  for (const auto& folder : {from, to})
    if (auto refused = workspace_path_error(folder)) return fail_text(*refused);
  adopt_legacy_db_file(from);
  fs::path source = in_folder(from, kDbFile);
  fs::path target = in_folder(to, kDbFile);
  if (!present(source)) return fail_text("No database found at " + source.string());
  if (holds_workspace(to))
    return fail_text("A database already exists at " + target.string() +
                     ". Choose an empty folder.");

  // Companions left at the target without their database belong to nothing; SQLite would
  // otherwise apply a stale -wal to the copied file.
  for (std::string_view suffix : kDbSuffixes) {
    if (suffix.empty()) continue;
    std::error_code ignored;
    fs::remove(in_folder(to, kDbFile, suffix), ignored);
  }

  Mover mover(from, to);
  auto failed = mover.list();
  if (!failed) failed = mover.copy();
  if (failed) {
    mover.roll_back();
    return fail_text("Failed to copy database: " + *failed);
  }

  auto unwritten = change_config([&](DataSourceConfig& c) {
    c.active_path = to;
    std::erase(c.known_paths, from);
    if (std::find(c.known_paths.begin(), c.known_paths.end(), to) == c.known_paths.end())
      c.known_paths.push_back(to);
  });
  if (unwritten) {
    // The configuration on disk still names the source: it stays whole and in use, and the
    // copy, which nothing names, goes.
    mover.roll_back();
    return fail_text("Failed to write config file: " + *unwritten);
  }

  // Only now that config.json names the target may the source go.
  mover.remove_sources();
  return done();
}

}  // namespace quenlow::workspace
