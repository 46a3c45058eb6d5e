#include <gio/gio.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/quote.h"
#include "file_refs/file_refs.h"
#include "file_refs/internal.h"

namespace quenlow::file_refs {

namespace {

// Types that run something when handed to their default application: programs and libraries,
// launchers and shortcuts, installers and packages, Java and Windows programs, and the script
// types of Windows and of Unix shells. Subtypes and aliases count through the MIME database
// (Python, Perl and JavaScript are subtypes of application/x-executable there). Several names
// are listed for one kind where distributions and Wine define it under different names.
constexpr const char* kLaunchableTypes[] = {"application/x-executable",
                                            "application/x-sharedlib",
                                            "application/x-pie-executable",
                                            "application/x-shellscript",
                                            "application/x-desktop",
                                            "application/vnd.appimage",
                                            "application/x-ms-dos-executable",
                                            "application/x-msdownload",
                                            "application/x-dosexec",
                                            "application/x-ms-ne-executable",
                                            "application/vnd.microsoft.portable-executable",
                                            "application/x-msi",
                                            "application/x-ms-installer",
                                            "application/x-ms-shortcut",
                                            "application/x-bat",
                                            "application/x-ms-batch",
                                            "text/vbscript",
                                            "text/vbscript.encode",
                                            "application/x-powershell",
                                            "application/x-java-archive",
                                            "application/java-archive",
                                            "application/x-java",
                                            "application/x-java-jnlp-file",
                                            "application/x-python-zipapp",
                                            "application/vnd.debian.binary-package",
                                            "application/x-rpm",
                                            "application/x-redhat-package-manager",
                                            "application/vnd.flatpak",
                                            "application/vnd.flatpak.ref",
                                            "application/vnd.flatpak.repo",
                                            "application/vnd.snap",
                                            "application/x-ms-application",
                                            "application/vnd.android.package-archive",
                                            "application/x-ms-com-executable",
                                            "application/x-mswinurl"};

// Launchable types that older MIME databases (Debian 12's among them) do not know yet, by
// name and by content: without them a Windows shortcut or batch file is "octet-stream".
struct Extra {
  const char* ext;
  const char* type;
};
constexpr Extra kExtraGlobs[] = {{"lnk", "application/x-ms-shortcut"},
                                 {"bat", "application/x-bat"},
                                 {"cmd", "application/x-bat"},
                                 {"ps1", "application/x-powershell"},
                                 {"psm1", "application/x-powershell"},
                                 {"vbe", "text/vbscript.encode"},
                                 {"pyz", "application/x-python-zipapp"},
                                 {"pyzw", "application/x-python-zipapp"},
                                 {"com", "application/x-ms-dos-executable"},
                                 {"scr", "application/x-ms-dos-executable"},
                                 {"pif", "application/x-ms-dos-executable"},
                                 {"cpl", "application/x-ms-dos-executable"},
                                 {"msp", "application/x-msi"}};
constexpr std::string_view kShortcutMagic("L\x00\x00\x00\x01\x14\x02\x00", 8);

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFree>;

bool launchable(const std::string& type) {
  // The types Wine registers for the Windows files it has made itself the handler of.
  if (type.rfind("application/x-wine-extension-", 0) == 0) return true;
  for (const char* e : kLaunchableTypes)
    if (g_content_type_is_a(type.c_str(), e)) return true;
  return false;
}

// A type that an interpreter runs: the database's script types, and any text that names its
// interpreter on its first line.
bool script(const std::string& type, std::string_view head) {
  if (head.substr(0, 2) == "#!") return true;
  if (g_content_type_is_a(type.c_str(), "application/x-executable")) return true;
  GStr icon(g_content_type_get_generic_icon_name(type.c_str()));
  return icon && std::string_view(icon.get()) == "text-x-script";
}

// A launchable thing that exists, or the failure under `code`.
Status<FileRefError> admit(const std::string& path, const char* code, bool refuse_launchable) {
  if (path.empty() || path[0] != '/')
    return Err(FileRefError{code, "Path must be absolute: " + quenlow::quoted(path)});
  auto id = identify(path);
  if (!id) return Err(FileRefError{code, std::strerror(id.error())});
  if (!refuse_launchable) return ok();
  if (auto type = executable_type(path))
    return Err(FileRefError{
        code, "Refusing to open " + quenlow::quoted(path) + ": a file of type " + *type +
                  " can run a program. Use Open with… to choose an application for it."});
  return ok();
}

}  // namespace

std::optional<std::string> executable_type(const std::string& path) {
  // The type by name, as the desktop picks the application, and by content, as a renamed
  // program still runs: when they disagree the riskier one decides.
  std::vector<std::string> types;
  if (GStr by_name{g_content_type_guess(path.c_str(), nullptr, 0, nullptr)})
    types.emplace_back(by_name.get());
  const std::string name = base_name(path);
  const auto dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? "" : ascii_lower(name.substr(dot + 1));
  for (const auto& extra : kExtraGlobs)
    if (ext == extra.ext) types.emplace_back(extra.type);

  auto id = identify(path);
  std::string head;
  if (id && id.value().is_regular) {
    std::array<char, 4096> buf{};
    if (FILE* f = std::fopen(path.c_str(), "rbe")) {
      head.assign(buf.data(), std::fread(buf.data(), 1, buf.size(), f));
      std::fclose(f);
    }
    if (!head.empty()) {
      if (GStr by_data{g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(head.data()),
                                            head.size(), nullptr)})
        types.emplace_back(by_data.get());
      if (head.substr(0, kShortcutMagic.size()) == kShortcutMagic)
        types.emplace_back("application/x-ms-shortcut");
    }
  }
  for (const auto& t : types)
    if (launchable(t)) return t;
  // A script with the execute bit runs from a file manager's double click.
  if (id && id.value().is_regular && (id.value().mode & 0111) != 0)
    for (const auto& t : types)
      if (script(t, head)) return t;
  return std::nullopt;
}

Status<FileRefError> open_file(platform::Opener& opener, const std::string& path) {
  TRY(admit(path, "open_failed", true));
  auto r = opener.open_file(path);
  if (!r) return Err(FileRefError{"open_failed", r.error()});
  return ok();
}

Status<FileRefError> open_file_with(platform::Opener& opener, const std::string& path,
                                    const std::string& app) {
  TRY(admit(path, "open_failed", false));
  auto r = opener.open_file_with(path, app);
  if (!r) return Err(FileRefError{"open_failed", r.error()});
  return ok();
}

Status<FileRefError> preview_file(platform::Opener& opener, const std::string& path) {
  TRY(admit(path, "preview_failed", true));
  auto r = opener.preview_file(path);
  if (!r) return Err(FileRefError{"preview_failed", r.error()});
  return ok();
}

}  // namespace quenlow::file_refs
