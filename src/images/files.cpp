#include "images/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace quenlow::images::files {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::strerror(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now, answering the close's own error (write-back faults surface here).
  int close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string random_suffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  std::string s;
  auto v = gen();
  for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(digits[v & 15]);
  return s;
}

// Makes a finished rename survive a crash; a failure here leaves the file in place and whole.
void sync_folder(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.ok()) (void)::fsync(dir.get());
}

}  // namespace

bool exists(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::uintmax_t> size_of(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uintmax_t>(st.st_size);
}

namespace {

template <class Buffer>
Result<Buffer, std::string> read_into(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return Err(os_error(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return Err(os_error(errno));
  // One read past the known size tells the end; files that grow or report no size just grow
  // the buffer.
  std::size_t cap = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 64 * 1024;
  Buffer out(cap, 0);
  std::size_t len = 0;
  for (;;) {
    if (len == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd.get(), out.data() + len, out.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_error(errno));
    }
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  out.resize(len);
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> read_all(const fs::path& path) {
  return read_into<std::vector<std::uint8_t>>(path);
}

Result<std::string, std::string> read_all_text(const fs::path& path) { return read_into<std::string>(path); }

bool read_chunks(const fs::path& path, const std::function<bool(std::span<const std::uint8_t>)>& each) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return false;
  std::vector<std::uint8_t> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!each(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)))) return false;
  }
}

bool same_content(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (size_of(path) != bytes.size()) return false;
  std::size_t at = 0;
  bool ok = read_chunks(path, [&](std::span<const std::uint8_t> piece) {
    if (piece.size() > bytes.size() - at || !std::equal(piece.begin(), piece.end(), bytes.begin() + at)) return false;
    at += piece.size();
    return true;
  });
  return ok && at == bytes.size();
}

Status<std::string> write_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const fs::path folder = path.parent_path();
  fs::path temp;
  int fd_raw = -1;
  for (int attempt = 0; attempt < 16 && fd_raw < 0; ++attempt) {
    // A leading "." and a suffix after the name keep it out of the pool's listing.
    temp = folder / ("." + path.filename().string() + "." + random_suffix() + ".tmp");
    fd_raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_raw < 0 && errno != EEXIST) break;
  }
  if (fd_raw < 0) return Err(os_error(errno));
  Fd fd(fd_raw);
  auto fail = [&](int err) -> Status<std::string> {
    fd.close();
    ::unlink(temp.c_str());
    return Err(os_error(err));
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    at += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (int err = fd.close(); err != 0) {
    ::unlink(temp.c_str());
    return Err(os_error(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Err(os_error(err));
  }
  sync_folder(folder);
  return ok();
}

Status<std::string> remove(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Err(os_error(errno));
  return ok();
}

}  // namespace quenlow::images::files
