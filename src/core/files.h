#pragma once
// Files as the modules write them: one owner of a descriptor, and whole-or-nothing
// replacement of a file.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quenlow::files {

// Owns one file descriptor; closes it when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const& { return fd_; }
  // A temporary closes its descriptor at the end of the statement: keep the Fd first.
  int get() const&& = delete;
  bool ok() const { return fd_ >= 0; }
  // Closes now, answering the close's own errno (write-back faults surface here), or 0.
  int close();

 private:
  int fd_;
};

// Writes `bytes` to a new file beside `path` (its name starts with "." and ends in ".tmp",
// so folder listings pass it by), flushes it to disk, renames it over `path` and flushes
// the folder, so a crash leaves either the old file or the new one, whole. Answers the
// system's error text on failure, with nothing left behind.
Status<std::string> write_atomically(const std::filesystem::path& path, std::string_view bytes);

// The same for `name` in the folder open as `dirfd` (so no link in the path can move the
// write elsewhere), answering the errno of the step that failed. The folder is not flushed:
// a caller writing many files there flushes it once (fsync on `dirfd`).
Status<int> write_atomically_at(int dirfd, const std::string& name, std::string_view bytes);

// The first half of that: writes `bytes` to a new temporary beside `name` in `dirfd` and
// answers the temporary's name, flushed to disk only when `flush` is set. A caller writing many
// files flushes them all at once (syncfs) before renaming any, rather than once per file.
Result<std::string, int> write_temporary_at(int dirfd, const std::string& name,
                                            std::string_view bytes, bool flush);

// A new, empty temporary file beside `name` in the folder open as `dirfd`, named as those
// are, created with `mode` before the process umask.
struct Temporary {
  Fd fd;
  std::string name;
};
Result<Temporary, int> create_temporary_at(int dirfd, const std::string& name,
                                           unsigned mode = 0666);

// The executable this process runs from, read at the first call (made at start-up, before an
// update can replace the file): $APPIMAGE when it runs as one, else the file behind
// /proc/self/exe. Empty when neither can be read.
const std::string& self_executable();

}  // namespace quenlow::files
