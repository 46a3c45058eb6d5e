#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/quote.h"
#include "core/text.h"
#include "file_refs/file_refs.h"
#include "file_refs/internal.h"

namespace quenlow::file_refs {

namespace {

constexpr std::array<std::string_view, 9> kPackageSuffixes = {
    ".app",  ".bundle",        ".framework", ".plugin", ".kext",
    ".rtfd", ".photoslibrary", ".xcodeproj", ".pkg"};

// Largest note text the vault scan reads; a bigger "note" is not one a person wrote.
constexpr std::int64_t kMaxNoteBytes = 16 * 1024 * 1024;

std::int64_t ms_since_epoch(std::int64_t sec, std::uint32_t nsec) {
  if (sec < 0) return 0;
  return sec * 1000 + nsec / 1000000;
}

// A recursive walk in listing order. `visit` gets every regular file (its path, name, depth
// and descriptor of its folder); entries that cannot be read, or whose name is not UTF-8, are
// counted in `unreadable`. Only the top folder failing is an error.
template <class Visit>
Status<std::string> walk(const std::string& dir, int depth, std::size_t& unreadable,
                         Visit&& visit) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth == 0 ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (depth == 0) return Err(std::string(std::strerror(errno)));
    ++unreadable;
    return ok();
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    const int why = errno;
    ::close(fd);
    if (depth == 0) return Err(std::string(std::strerror(why)));
    ++unreadable;
    return ok();
  }
  while (true) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) {
        if (depth == 0) {
          const int why = errno;
          ::closedir(d);
          return Err(std::string(std::strerror(why)));
        }
        ++unreadable;
      }
      break;
    }
    const char* raw = e->d_name;
    if (raw[0] == '.') continue;  // hidden entries, "." and ".." among them
    if (!text::is_utf8(raw)) {
      ++unreadable;
      continue;
    }
    const std::string name(raw);
    const std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    auto id = identify_at(::dirfd(d), raw);
    if (!id) {
      ++unreadable;
      continue;
    }
    if (id.value().is_regular) {
      visit(path, name, depth, ::dirfd(d), id.value());
    } else if (id.value().is_dir) {
      if (is_package_name(name)) continue;
      auto inner = walk(path, depth + 1, unreadable, visit);
      (void)inner;  // below the top, failures are counted, never returned
    }
    // Links, sockets, devices and pipes are neither files nor folders here.
  }
  ::closedir(d);
  return ok();
}

std::string absolute_folder(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

Result<std::string, std::string> read_note(int dirfd, const std::string& name, std::uint64_t size) {
  if (static_cast<std::int64_t>(size) > kMaxNoteBytes) return Err(std::string("too large"));
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Err(std::string(std::strerror(errno)));
  files::Fd owner(fd);
  std::string out;
  std::array<char, 65536> buf{};
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
    if (static_cast<std::int64_t>(out.size()) > kMaxNoteBytes) return Err(std::string("too large"));
  }
  return out;
}

}  // namespace

bool is_package_name(const std::string& name) {
  const std::string lower = ascii_lower(name);
  for (auto suffix : kPackageSuffixes)
    if (lower.size() >= suffix.size() &&
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  return false;
}

FileRefResult<Scan<FileMeta>> scan_folder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/')
    return Err(
        FileRefError{"scan_failed", "Folder must be an absolute path: " + quenlow::quoted(folder)});
  Scan<FileMeta> scan;
  remember_import_root(absolute_folder(folder));
  auto walked = walk(
      absolute_folder(folder), 0, scan.unreadable,
      [&](const std::string& path, const std::string& name, int depth, int, const FileIdentity&) {
        FileMeta m{path, name, std::nullopt, depth};
        auto dot = name.find_last_of('.');
        if (dot != std::string::npos && dot + 1 < name.size())
          m.ext = ascii_lower(name.substr(dot + 1));
        scan.files.push_back(std::move(m));
      });
  if (!walked) return Err(FileRefError{"scan_failed", walked.error()});
  return scan;
}

FileRefResult<Scan<MarkdownNoteFile>> scan_vault(const std::string& folder) {
  if (folder.empty() || folder[0] != '/')
    return Err(
        FileRefError{"scan_failed", "Folder must be an absolute path: " + quenlow::quoted(folder)});
  Scan<MarkdownNoteFile> scan;
  remember_import_root(absolute_folder(folder));
  auto walked = walk(absolute_folder(folder), 0, scan.unreadable,
                     [&](const std::string& path, const std::string& name, int, int dirfd,
                         const FileIdentity& id) {
                       auto dot = name.find_last_of('.');
                       const std::string ext =
                           dot == std::string::npos ? "" : ascii_lower(name.substr(dot + 1));
                       if (ext != "md" && ext != "markdown") return;
                       auto content = read_note(dirfd, name, id.size);
                       if (!content || !text::is_utf8(content.value())) {
                         ++scan.unreadable;
                         return;
                       }
                       MarkdownNoteFile n;
                       n.path = path;
                       n.name = dot == 0 ? name : name.substr(0, dot);
                       n.content = std::move(content).value();
                       n.modified_at_ms = ms_since_epoch(id.mtime_sec, id.mtime_nsec);
                       n.created_at_ms = (id.birth_sec > 0 || id.birth_nsec > 0)
                                             ? ms_since_epoch(id.birth_sec, id.birth_nsec)
                                             : n.modified_at_ms;
                       if (n.created_at_ms == 0) n.created_at_ms = n.modified_at_ms;
                       scan.files.push_back(std::move(n));
                     });
  if (!walked) return Err(FileRefError{"scan_failed", walked.error()});
  return scan;
}

Json to_json(const FileMeta& m) {
  return Json{{"path", m.path},
              {"name", m.name},
              {"ext", m.ext ? Json(*m.ext) : Json(nullptr)},
              {"depth", m.depth}};
}

Json to_json(const MarkdownNoteFile& n) {
  return Json{{"path", n.path},
              {"name", n.name},
              {"content", n.content},
              {"createdAtMs", n.created_at_ms},
              {"modifiedAtMs", n.modified_at_ms}};
}

}  // namespace quenlow::file_refs
