#include "file_refs/file_refs.h"
#include <stdexcept>

namespace quenlow::file_refs {

namespace {
Outcome fail(const FileRefError& e) { return fail_record(e.code, e.message); }

template <class T>
Json scan_json(const Scan<T>& s) {
  Json files = Json::array();
  for (const auto& f : s.files) files.push_back(to_json(f));
  return Json{{"files", std::move(files)}, {"unreadable", s.unreadable}};
}
}  // namespace

void register_commands(Host& host) {
  auto& c = host.commands();

  c.add("file_bookmark_create", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto path = a.text("path");
    auto r = create_bookmark(path);
    if (!r) return fail(r.error());
    return done(r.value());
  });

  // An import's notes in one call: a round trip per file costs far more than the file's stat.
  // A path that cannot be bookmarked (gone since the scan, unreadable) answers null in its place.
  c.add("file_bookmark_create_many", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto paths = a.array<std::string>("paths", [](const Json& v) {
      if (!v.is_string()) throw std::invalid_argument(invalid_type(v, "a string"));
      return v.get<std::string>();
    });
    Json out = Json::array();
    for (const auto& path : paths) {
      auto r = create_bookmark(path);
      out.push_back(r ? Json(r.value()) : Json(nullptr));
    }
    return done(std::move(out));
  });

  // A moved file is searched for on disk: off the main thread.
  c.add("file_bookmark_resolve", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto bookmark = a.text("bookmark");
    auto r = resolve_bookmark(bookmark);
    if (!r) return fail(r.error());
    return done(to_json(r.value()));
  });

  c.add("file_open", Runs::Main, [](const Args& a, CallContext& ctx) -> Outcome {
    const auto path = a.text("path");
    auto r = open_file(ctx.host.platform().opener(), path);
    if (!r) return fail(r.error());
    return done();
  });

  c.add("file_open_with", Runs::Main, [](const Args& a, CallContext& ctx) -> Outcome {
    const auto path = a.text("path");
    const auto app = a.text("appPath");
    auto r = open_file_with(ctx.host.platform().opener(), path, app);
    if (!r) return fail(r.error());
    return done();
  });

  c.add("file_preview", Runs::Main, [](const Args& a, CallContext& ctx) -> Outcome {
    const auto path = a.text("path");
    auto r = preview_file(ctx.host.platform().opener(), path);
    if (!r) return fail(r.error());
    return done();
  });

  // Scans of whole trees run off the main thread, so a large folder never freezes a window.
  c.add("file_scan_folder", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto folder = a.text("folder");
    auto r = scan_folder(folder);
    if (!r) return fail(r.error());
    return done(scan_json(r.value()));
  });

  c.add("markdown_scan_vault", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto folder = a.text("folder");
    auto r = scan_vault(folder);
    if (!r) return fail(r.error());
    return done(scan_json(r.value()));
  });
}

}  // namespace quenlow::file_refs
