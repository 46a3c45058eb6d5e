#include <gio/gio.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/quote.h"
#include "files/files.h"
#include "files/internal.h"

namespace quenlow::file_refs {

namespace {

// Programs, libraries, scripts and launchers; their subtypes (Python or Perl scripts,
// position-independent executables) count through the type hierarchy.
constexpr std::array<const char*, 8> kExecutableTypes = {
    "application/x-executable",        "application/x-sharedlib",  "application/x-shellscript",
    "application/x-desktop",           "application/x-ms-dos-executable", "application/x-msdownload",
    "application/x-pie-executable",    "application/vnd.appimage"};

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFree>;

std::optional<std::string> executable(const char* type) {
  if (!type) return std::nullopt;
  for (const char* e : kExecutableTypes)
    if (g_content_type_is_a(type, e)) return std::string(type);
  return std::nullopt;
}

// A launchable thing that exists, or the failure under `code`.
Status<FileRefError> admit(const std::string& path, const char* code) {
  if (path.empty() || path[0] != '/') return Err(FileRefError{code, "Path must be absolute: " + quenlow::quoted(path)});
  auto id = identify(path);
  if (!id) return Err(FileRefError{code, std::strerror(id.error())});
  if (auto type = executable_type(path))
    return Err(FileRefError{code, "Refusing to open " + quenlow::quoted(path) + ": it is a program or script (" + *type + ")"});
  return ok();
}

}  // namespace

std::optional<std::string> executable_type(const std::string& path) {
  // By name, as the desktop picks the application, and by content, as a renamed program
  // would still run.
  GStr by_name(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
  if (auto t = executable(by_name.get())) return t;
  auto id = identify(path);
  if (!id || !id.value().is_regular) return std::nullopt;
  std::array<unsigned char, 4096> head{};
  std::size_t n = 0;
  if (FILE* f = std::fopen(path.c_str(), "rbe")) {
    n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
  }
  if (n == 0) return std::nullopt;
  GStr by_data(g_content_type_guess(nullptr, head.data(), n, nullptr));
  return executable(by_data.get());
}

Status<FileRefError> open_file(platform::Opener& opener, const std::string& path) {
  TRY(admit(path, "open_failed"));
  auto r = opener.open_file(path);
  if (!r) return Err(FileRefError{"open_failed", r.error()});
  return ok();
}

Status<FileRefError> open_file_with(platform::Opener& opener, const std::string& path, const std::string& app) {
  TRY(admit(path, "open_failed"));
  auto r = opener.open_file_with(path, app);
  if (!r) return Err(FileRefError{"open_failed", r.error()});
  return ok();
}

Status<FileRefError> preview_file(platform::Opener& opener, const std::string& path) {
  TRY(admit(path, "preview_failed"));
  auto r = opener.preview_file(path);
  if (!r) return Err(FileRefError{"preview_failed", r.error()});
  return ok();
}

}  // namespace quenlow::file_refs
