/*
 * Writes a file's path and identity into a compact binary record, and later finds the file again
 * from that record even if it was moved or renamed. create_bookmark stats the path and encodes the
 * result; resolve_bookmark decodes it, tries the stored path, and searches the disk only when
 * nothing is there any more. The search runs in two stages, first near the old place and then
 * across the home folder and the remembered import folders. Those import folders are the one piece
 * of shared state, guarded by roots_mutex. The encoder and decoder must keep the same field order
 * and widths.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include "core/quote.h"
#include "core/text.h"
#include "file_refs/file_refs.h"
#include "file_refs/internal.h"
#include "vault/crypto.h"

namespace quenlow::file_refs {

namespace {

FileRefError error(const char* code, std::string message) { return {code, std::move(message)}; }

// The put functions write the lowest byte first, the order Reader::uint expects: 0x1234 goes out
// as 34 12.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads little-endian fields; any read past the end marks the reader as short.
class Reader {
 public:
  // Only a reference is kept, so the vector must outlive the reader.
  explicit Reader(const std::vector<std::uint8_t>& d) : d_(d) {}
  std::uint64_t uint(int bytes) {
    if (d_.size() - at_ < static_cast<std::size_t>(bytes) || at_ > d_.size()) {
      // Moving to the end makes later field reads fail too, so decode_record can read every field
      // in a row and ask is_short() once.
      short_ = true;
      at_ = d_.size();
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(d_[at_ + i]) << (8 * i);
    at_ += bytes;
    return v;
  }
  std::string bytes(std::size_t n) {
    if (d_.size() - at_ < n) {
      short_ = true;
      at_ = d_.size();
      return {};
    }
    std::string s(d_.begin() + static_cast<long>(at_), d_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return s;
  }
  bool is_short() const { return short_; }
  bool used_up() const { return at_ == d_.size(); }

 private:
  const std::vector<std::uint8_t>& d_;
  std::size_t at_ = 0;
  bool short_ = false;
};

// File systems whose listing may wait on a network; a search there could hang the resolve.
bool is_network_fs(const std::string& folder) {
  struct statfs sf {};
  // A folder that cannot be examined counts as a network one and is left out of the search.
  if (::statfs(folder.c_str(), &sf) != 0) return true;
  switch (static_cast<unsigned long>(sf.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    // Local disks mounted through FUSE report this type as well, so they are not searched either.
    case 0x65735546UL:  // FUSE (sshfs and the like)
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case 0x00C36400UL:  // Ceph
      return true;
    default:
      return false;
  }
}

Result<FileIdentity, int> from_statx(int dirfd, const char* name, int flags) {
  struct statx sx {};
  // AT_NO_AUTOMOUNT keeps a mere look at a path from mounting something.
  if (::statx(dirfd, name, flags | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return Err(errno);
  FileIdentity id;
  // Major number in the upper half, minor in the lower: device 8:1 becomes 0x800000001. This is
  // not the layout of st_dev, so compare it only with values made here.
  id.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  id.inode = sx.stx_ino;
  // Not every file system reports a birth time; without one the fields keep their defaults.
  if (sx.stx_mask & STATX_BTIME) {
    id.birth_sec = sx.stx_btime.tv_sec;
    id.birth_nsec = sx.stx_btime.tv_nsec;
  }
  id.mtime_sec = sx.stx_mtime.tv_sec;
  id.mtime_nsec = sx.stx_mtime.tv_nsec;
  id.size = sx.stx_size;
  id.mode = sx.stx_mode & 07777;
  id.is_dir = S_ISDIR(sx.stx_mode);
  id.is_regular = S_ISREG(sx.stx_mode);
  return id;
}

// The search for a file that is gone from its path.
class Search {
 public:
  // `by_name` also accepts a file of the same name, size and birth time (a copy saved over
  // the original); the wide search goes by identity alone.
  Search(const BookmarkRecord& r, std::size_t budget, int max_depth, bool by_name,
         std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt)
      : r_(r), budget_(budget), max_depth_(max_depth), by_name_(by_name), deadline_(deadline) {}

  // Near where the file was: its old folder first, then the tree of the folder above (or of
  // the nearest one still there, when whole folders were renamed).
  void seed_nearby() {
    // For /a/b/c/f.txt the parent is /a/b/c and the root /a/b. If /a/b is gone the root becomes
    // /a, and then / if that is gone too.
    const std::string parent = parent_of(r_.path);
    std::string root = parent_of(parent);
    // A renamed folder takes its files along: then look from the nearest folder still there,
    // at most two levels further up.
    for (int climbs = 0; climbs < 2 && root.size() > 1 && !identify(root, false); ++climbs)
      root = parent_of(root);
    if (!root.empty() && root != parent) queue_.push_back({root, 0});
    // The old folder first, as if it were one level below the folder above.
    queue_.push_front({parent, 1});
  }
  void seed(const std::string& dir) { queue_.push_back({dir, 0}); }

  std::optional<std::string> run() {
    while (!queue_.empty() && budget_ > 0 && !exact_ && !out_of_time()) {
      // A copy, since pop_front destroys the element. Taking from the front while list() appends
      // at the back searches level by level, so shallow folders use the budget before deep ones.
      auto [dir, depth] = queue_.front();
      queue_.pop_front();
      list(dir, depth);
    }
    if (exact_) return exact_;
    // Reached only after the search has ended without an exact match, so a copy with the same name
    // never wins over the moved file itself.
    return fallback_;
  }

 private:
  struct Pending {
    std::string dir;
    int depth;
  };

  static std::string parent_of(const std::string& p) {
    if (p.size() <= 1) return {};
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : p.substr(0, slash);
  }
  static std::string join(const std::string& dir, const char* name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + name;
  }

  void list(const std::string& dir, int depth) {
    auto self = identify(dir, false);
    if (!self || !self.value().is_dir || self.value().device != r_.device) return;
    // The inode alone is enough as a key because the device was compared just above. This also
    // stops the old folder from being listed twice, once from the front of the queue and once
    // through the folder above.
    if (!seen_.insert(self.value().inode).second) return;
    if (is_network_fs(dir)) return;
    // O_NOFOLLOW makes the open fail if the folder was swapped for a link after the check above.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    // From here the stream owns the descriptor and closedir closes it; only when fdopendir fails
    // must it be closed by hand.
    DIR* d = ::fdopendir(fd);
    if (!d) {
      ::close(fd);
      return;
    }
    while (budget_ > 0 && !out_of_time()) {
      errno = 0;
      dirent* e = ::readdir(d);
      if (!e) break;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      // The budget counts directory entries, not folders, and is shared by everything in the
      // queue.
      --budget_;
      const bool same_inode = e->d_ino == r_.inode;
      const bool same_name = by_name_ && r_.name == e->d_name;
      // Some file systems leave the type unknown; such entries must be examined, or their
      // subfolders would be missed.
      const bool maybe_dir = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
      // Spares a statx call for entries that can be neither the file nor a folder to enter. The
      // inode number from the listing is only a hint and is confirmed below.
      if (!same_inode && !same_name && !maybe_dir) continue;
      auto id = identify_at(::dirfd(d), e->d_name);
      if (!id) continue;
      const FileIdentity& f = id.value();
      const std::string path = join(dir, e->d_name);
      // Leaves out folders as well, so nothing below a name that is not UTF-8 is searched.
      if (!text::is_utf8(path)) continue;
      // A deleted file's inode number is soon given to a new file: the same number counts
      // only with the same birth time, which a move or rename keeps.
      const bool same_birth =
          !r_.has_birth() || (f.birth_sec == r_.birth_sec && f.birth_nsec == r_.birth_nsec);
      if (f.device == r_.device && f.inode == r_.inode && same_birth) {
        exact_ = path;
        break;
      }
      // Only the first such file is remembered, and the search goes on in case the real one turns
      // up.
      if (same_name && !fallback_ && f.size == r_.size && f.device == r_.device && same_birth)
        fallback_ = path;
      // Entered only on the same device: another device below is a mount point.
      if (f.is_dir && f.device == r_.device && depth < max_depth_)
        queue_.push_back({path, depth + 1});
    }
    ::closedir(d);
  }

  bool out_of_time() {
    // The clock is read once every few hundred entries.
    if (!deadline_ || (++ticks_ & 255) != 0) return timed_out_;
    timed_out_ = std::chrono::steady_clock::now() >= *deadline_;
    return timed_out_;
  }

  const BookmarkRecord& r_;
  std::deque<Pending> queue_;
  std::set<std::uint64_t> seen_;
  std::size_t budget_;
  int max_depth_;
  bool by_name_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::uint32_t ticks_ = 0;
  bool timed_out_ = false;
  std::optional<std::string> exact_;
  std::optional<std::string> fallback_;
};

std::mutex roots_mutex;
// Callers must hold roots_mutex while they use the returned list.
std::vector<std::string>& import_roots() {
  static std::vector<std::string> roots;
  return roots;
}

std::string home_folder() {
  // A relative HOME is ignored in favour of the password database; the result is empty when
  // neither gives an absolute path.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

// Anywhere under the home folder and the folders imported from, by identity alone, bounded
// by entries and time: a file moved to another branch of the same disk.
std::optional<std::string> wide_search(const BookmarkRecord& r) {
  Search wide(r, kWideSearchBudget, kWideSearchDepth, false,
              std::chrono::steady_clock::now() + kWideSearchTime);
  std::vector<std::string> roots;
  if (auto home = home_folder(); !home.empty()) roots.push_back(home);
  {
    // The roots are copied under the lock, which is released before the slow search begins.
    std::lock_guard lock(roots_mutex);
    for (const auto& root : import_roots())
      if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  // All roots share one budget and one deadline. Each starts at depth 0, and a root on another
  // device than the file is dropped by list().
  for (const auto& root : roots) wide.seed(root);
  return wide.run();
}

}  // namespace

void remember_import_root(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return;
  std::lock_guard lock(roots_mutex);
  auto& roots = import_roots();
  // Removing an earlier entry first moves a known folder to the front instead of listing it twice.
  // The list thus grows by at most one per call, so a single pop_back keeps the limit and drops
  // the folder used longest ago.
  roots.erase(std::remove(roots.begin(), roots.end(), folder), roots.end());
  roots.insert(roots.begin(), folder);
  if (roots.size() > kImportRootsKept) roots.pop_back();
}

Result<FileIdentity, int> identify(const std::string& path, bool follow) {
  return from_statx(AT_FDCWD, path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW);
}
Result<FileIdentity, int> identify_at(int dirfd, const char* name) {
  return from_statx(dirfd, name, AT_SYMLINK_NOFOLLOW);
}

std::string base_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "/a/b/" gives "b", a text without a slash is returned whole, and "/" gives an empty name,
  // which decode_record accepts for the root only.
  auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The fixed part takes 45 bytes: 5 for magic and version, 36 for the numbers and 4 for the two
// lengths. With "/a/b.txt" and "b.txt" that makes 58.
std::vector<std::uint8_t> encode_record(const BookmarkRecord& r) {
  std::vector<std::uint8_t> out(kBookmarkMagic, kBookmarkMagic + 4);
  out.push_back(kBookmarkVersion);
  put_u64(out, r.device);
  put_u64(out, r.inode);
  put_u64(out, static_cast<std::uint64_t>(r.birth_sec));
  put_u32(out, r.birth_nsec);
  put_u64(out, r.size);
  // The length is cut to 16 bits, so a path must not exceed 65535 bytes.
  put_u16(out, static_cast<std::uint16_t>(r.path.size()));
  out.insert(out.end(), r.path.begin(), r.path.end());
  put_u16(out, static_cast<std::uint16_t>(r.name.size()));
  out.insert(out.end(), r.name.begin(), r.name.end());
  return out;
}

Result<BookmarkRecord, std::string> decode_record(const std::vector<std::uint8_t>& data) {
  // The size test comes first, as the comparison and data[4] need five bytes.
  if (data.size() < 5 || std::memcmp(data.data(), kBookmarkMagic, 4) != 0)
    return Err(std::string("not a file reference of this application"));
  if (data[4] != kBookmarkVersion)
    return Err("unsupported file reference version " + std::to_string(data[4]));
  std::vector<std::uint8_t> rest(data.begin() + 5, data.end());
  Reader in(rest);
  BookmarkRecord r;
  r.device = in.uint(8);
  r.inode = in.uint(8);
  r.birth_sec = static_cast<std::int64_t>(in.uint(8));
  r.birth_nsec = static_cast<std::uint32_t>(in.uint(4));
  r.size = in.uint(8);
  r.path = in.bytes(in.uint(2));
  r.name = in.bytes(in.uint(2));
  // Must precede the checks on content, because a short read leaves zeros and empty texts in the
  // record.
  if (in.is_short()) return Err(std::string("file reference is cut short"));
  if (!in.used_up()) return Err(std::string("file reference has bytes after its end"));
  if (r.path.empty() || r.path[0] != '/')
    return Err(std::string("file reference path is not absolute"));
  // A NUL inside the path would end it early in system calls, and another file would be looked up.
  if (r.path.size() > kMaxPathBytes || r.path.find('\0') != std::string::npos ||
      !text::is_utf8(r.path))
    return Err(std::string("file reference path is not a valid path"));
  if (r.birth_nsec >= 1000000000u)
    return Err(std::string("file reference birth time is out of range"));
  if (r.name != base_name(r.path) || (r.name.empty() && r.path != "/"))
    return Err(std::string("file reference name does not match its path"));
  return r;
}

FileRefResult<std::string> create_bookmark(const std::string& path) {
  if (path.empty() || path[0] != '/')
    return Err(error("bookmark_failed", "Path must be absolute: " + quenlow::quoted(path)));
  if (path.size() > kMaxPathBytes || path.find('\0') != std::string::npos)
    return Err(error("bookmark_failed", "Path is not a valid path: " + quenlow::quoted(path)));
  // Without this, parent_of would take "/a/b/" apart into "/a/b" instead of "/a". The root keeps
  // its only slash.
  std::string clean = path;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  auto id = identify(clean);
  if (!id) return Err(error("bookmark_failed", std::strerror(id.error())));
  BookmarkRecord r{clean,
                   id.value().device,
                   id.value().inode,
                   id.value().birth_sec,
                   id.value().birth_nsec,
                   id.value().size,
                   base_name(clean)};
  return vault::crypto::base64_encode(encode_record(r), true);
}

FileRefResult<Resolved> resolve_bookmark(const std::string& bookmark) {
  auto raw = vault::crypto::base64_decode_strict(bookmark);
  if (!raw) return Err(error("bad_bookmark", raw.error()));
  auto rec = decode_record(raw.value());
  if (!rec) return Err(error("bad_bookmark", rec.error()));
  const BookmarkRecord& r = rec.value();
  auto now = identify(r.path);
  // Whatever is at the stored path now is the answer, even a different file; a changed device or
  // inode only marks it stale.
  if (now) return Resolved{r.path, now.value().device != r.device || now.value().inode != r.inode};
  const int why = now.error();
  // Only these errors mean that nothing is at the path, ENOTDIR when a folder on the way is now a
  // file. After others, such as a denied permission, the file may still be in place, so no search
  // is made.
  if (why == ENOENT || why == ENOTDIR) {
    // Has no deadline and is bounded by entries and depth alone. The slower wide search runs only
    // if this one finds nothing.
    Search nearby(r, kSearchBudget, kSearchDepth, true);
    nearby.seed_nearby();
    if (auto found = nearby.run()) return Resolved{*found, true};
    if (auto found = wide_search(r)) return Resolved{*found, true};
  }
  // Reports the error of the first lookup, also when both searches came back empty.
  return Err(error("unavailable", std::strerror(why)));
}

Json to_json(const Resolved& r) { return Json{{"path", r.path}, {"stale", r.stale}}; }

}  // namespace quenlow::file_refs
