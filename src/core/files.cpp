/*
 * Replaces a file by filling a hidden temporary in the same folder and renaming it over the
 * target. The path form opens the folder and passes its descriptor down, so the later calls name
 * files relative to that descriptor. Errors travel up as errno values and become text only in the
 * path form.
 */
#include "core/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/token.h"

namespace quenlow::files {

namespace fs = std::filesystem;

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    // Ownership has moved, so the source must not close the descriptor too.
    o.fd_ = -1;
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::close() {
  if (fd_ < 0) return 0;
  int r = ::close(fd_);
  // Forgotten even when close fails: Linux has released the number by then, and a second close
  // could hit a descriptor another thread just opened.
  fd_ = -1;
  return r == 0 ? 0 : errno;
}

Result<Temporary, int> create_temporary_at(int dirfd, const std::string& name, unsigned mode) {
  std::string temp;
  int fd_raw = -1;
  for (int attempt = 0; attempt < 8 && fd_raw < 0; ++attempt) {
    temp = "." + name + "." + token::random_hex(6) + ".tmp";
    fd_raw =
        ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name already taken earns another random one, up to eight tries in all.
    if (fd_raw < 0 && errno != EEXIST) break;
  }
  if (fd_raw < 0) return Err(errno);
  return Temporary{Fd(fd_raw), std::move(temp)};
}

Result<std::string, int> write_temporary_at(int dirfd, const std::string& name,
                                            std::string_view bytes, bool flush) {
  auto created = create_temporary_at(dirfd, name);
  if (!created) return Err(created.error());
  Fd fd = std::move(created.value().fd);
  const std::string temp = std::move(created.value().name);
  auto fail = [&](int err) -> Result<std::string, int> {
    // The error came in by value, so these two calls cannot overwrite it through errno.
    fd.close();
    ::unlinkat(dirfd, temp.c_str(), 0);
    return Err(err);
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // write may take fewer bytes than asked; the next round goes on from here.
    at += static_cast<std::size_t>(n);
  }
  if (flush && ::fsync(fd.get()) != 0) return fail(errno);
  if (int err = fd.close(); err != 0) return fail(err);
  return temp;
}

Status<int> write_atomically_at(int dirfd, const std::string& name, std::string_view bytes) {
  auto temp = write_temporary_at(dirfd, name, bytes, true);
  if (!temp) return Err(temp.error());
  if (::renameat(dirfd, temp.value().c_str(), dirfd, name.c_str()) != 0) {
    // Saved first, since unlinkat may change errno.
    const int err = errno;
    ::unlinkat(dirfd, temp.value().c_str(), 0);
    return Err(err);
  }
  return ok();
}

Status<std::string> write_atomically(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path();
  // A bare name such as "notes.txt" has no parent path, so the current folder is opened.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return Err(std::string(std::strerror(errno)));
  if (auto written = write_atomically_at(dir.get(), path.filename().string(), bytes); !written.ok())
    return Err(std::string(std::strerror(written.error())));
  // Makes the rename survive a crash; a failure here leaves the file in place and whole.
  (void)::fsync(dir.get());
  return ok();
}

const std::string& self_executable() {
  static const std::string path = [] {
    if (const char* image = std::getenv("APPIMAGE"); image && *image) return std::string(image);
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
  }();
  return path;
}

}  // namespace quenlow::files
