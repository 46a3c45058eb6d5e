/*
 * Reads, compares, writes and removes files with POSIX calls, reporting most failures as the
 * system's error text. Whole-file reads share one template for bytes and text, while
 * same_content() goes through read_chunks() so that a file is never loaded whole just to compare
 * it.
 */
#include "images/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/files.h"

namespace quenlow::images::files {

using ::quenlow::files::Fd;

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::strerror(err); }

}  // namespace

// Follows symbolic links and is also true for directories; a failing stat, whatever the cause,
// counts as absent.
bool exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::uintmax_t> size_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uintmax_t>(st.st_size);
}

namespace {

template <class Buffer>
Result<Buffer, std::string> read_into(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return Err(os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Err(os_error(errno));
  // One read past the known size tells the end; files that grow or report no size just grow
  // the buffer.
  std::size_t cap = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 64 * 1024;
  // A 10-byte file gets 11 bytes: the first read can fill 10, and the next returns 0 into the
  // spare one without growing the buffer. Being at least 1, the size can always double.
  Buffer out(cap, 0);
  std::size_t len = 0;
  for (;;) {
    // A full buffer must grow first, since a read of zero bytes returns 0 and would look like the
    // end of the file.
    if (len == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd.get(), out.data() + len, out.size() - len);
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is simply repeated.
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

Result<std::string, std::string> read_all_text(const fs::path& path) {
  return read_into<std::string>(path);
}

// The span passed to `each` is valid only during that call, as the buffer is reused. False means a
// failed open or read, or a refusal by `each`; an empty file gives true without calling it.
bool read_chunks(const fs::path& path,
                 const std::function<bool(std::span<const std::uint8_t>)>& each) {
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
  // Rejects most differing files without reading them. A missing file has no size, which equals no
  // number.
  if (size_of(path) != bytes.size()) return false;
  std::size_t at = 0;
  bool ok = read_chunks(path, [&](std::span<const std::uint8_t> piece) {
    // The file may have grown since its size was taken, so the length is tested before comparing
    // past the end of `bytes`.
    if (piece.size() > bytes.size() - at ||
        !std::equal(piece.begin(), piece.end(), bytes.begin() + at))
      return false;
    at += piece.size();
    return true;
  });
  // A file that shrank meanwhile reads cleanly but leaves `at` short.
  return ok && at == bytes.size();
}

Status<std::string> write_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  return ::quenlow::files::write_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that is already gone counts as removed, so repeating the call succeeds.
Status<std::string> remove(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Err(os_error(errno));
  return ok();
}

}  // namespace quenlow::images::files
