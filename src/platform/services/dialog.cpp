/*
 * Turns the page's dialog options into a platform request, shows the chooser and answers with the
 * chosen path or paths. Folders picked through the open command are also remembered for the life
 * of the process, and was_chosen_folder lets other commands ask about them. That set is shared, so
 * it is read and written under chosen_m.
 */
#include "platform/services/dialog.h"

#include <mutex>
#include <set>

namespace quenlow::services {

namespace {

// Strips all trailing slashes but keeps a lone "/": "/a//" becomes "/a", while "/" stays as it is.
// Both storing and looking up go through here, so the two forms of a folder match.
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::mutex chosen_m;
std::set<std::string>& chosen_folders() {
  static std::set<std::string> folders;
  return folders;
}

void record_chosen_folders(const std::vector<std::string>& paths) {
  std::lock_guard lock(chosen_m);
  for (const auto& p : paths) chosen_folders().insert(without_trailing_slash(p));
}

// The dialog's options: {title, defaultPath, directory, multiple, filters: [{name,
// extensions}]}; every key is optional.
platform::DialogRequest read_options(const Args& a, bool save) {
  // Missing or null options give a default request; a wrong type ends in an ArgError naming
  // "options".
  platform::DialogRequest req;
  req.save = save;
  const Json& raw = a.raw();
  if (!raw.is_object() || !raw.contains("options") || raw["options"].is_null()) return req;
  const Json& o = raw["options"];
  if (!o.is_object())
    throw ArgError(a.command(), "options", invalid_type(o, "struct DialogOptions"));
  try {
    if (auto t = field::opt_text(o, "title")) req.title = *t;
    req.default_path = field::opt_text(o, "defaultPath");
    // Absent and null both count as false, but any other value that is not a boolean is an error.
    auto flag = [&](const char* key) {
      auto it = o.find(key);
      if (it == o.end() || it->is_null()) return false;
      if (!it->is_boolean()) throw std::invalid_argument(invalid_type(*it, "a boolean"));
      return it->get<bool>();
    };
    // A save dialog does not look at these two keys at all, so even a wrongly typed value there is
    // no error.
    if (!save) {
      req.directory = flag("directory");
      req.multiple = flag("multiple");
    }
    if (auto it = o.find("filters"); it != o.end() && !it->is_null()) {
      if (!it->is_array()) throw std::invalid_argument(invalid_type(*it, "a sequence"));
      for (const auto& f : *it) {
        std::string name = field::text(f, "name");
        std::vector<std::string> exts;
        // Missing extensions become null and so fail the array check below; an empty list passes.
        const Json& e = f.contains("extensions") ? f["extensions"] : Json(nullptr);
        if (!e.is_array()) throw std::invalid_argument(invalid_type(e, "a sequence"));
        for (const auto& x : e) {
          if (!x.is_string()) throw std::invalid_argument(invalid_type(x, "a string"));
          exts.push_back(x.get<std::string>());
        }
        req.filters.emplace_back(std::move(name), std::move(exts));
      }
    }
  } catch (const std::invalid_argument& e) {
    // The field readers know only the bad value, so the command and argument name are added here.
    throw ArgError(a.command(), "options", e.what());
  }
  return req;
}

}  // namespace

void register_dialog(Host& host) {
  auto& s = host.services();
  // Dialogs belong to the main thread of the window system.
  s.add("plugin:dialog|open", Runs::Main, [](const Args& a, CallContext& ctx) {
    auto req = read_options(a, false);
    auto chosen = ctx.host.platform().dialogs().choose_files(req);
    if (!chosen || chosen->empty()) return done(nullptr);
    // Only folder dialogs record their answer; a chosen file gives no claim to a folder.
    if (req.directory) record_chosen_folders(*chosen);
    // The answer's shape follows the request, not the count: with multiple set, a single choice is
    // still a list.
    if (req.multiple) return done(Json(*chosen));
    return done(Json(chosen->front()));
  });
  s.add("plugin:dialog|save", Runs::Main, [](const Args& a, CallContext& ctx) {
    auto req = read_options(a, true);
    auto chosen = ctx.host.platform().dialogs().choose_files(req);
    if (!chosen || chosen->empty()) return done(nullptr);
    return done(Json(chosen->front()));
  });
}

bool was_chosen_folder(const std::string& path) {
  std::lock_guard lock(chosen_m);
  // The whole text must match, so choosing "/a" does not cover "/a/b".
  return chosen_folders().count(without_trailing_slash(path)) > 0;
}

}  // namespace quenlow::services
