/*
 * Answers page calls to the app, event, window, process and opener services by registering one
 * handler per command name with the host. A handler reads its arguments, calls the platform
 * through ctx.host where there is something to do, and turns the result into done() or
 * fail_text(). Commands such as show and hide pick their window with target_label and convert the
 * platform's status with from_status. The handlers keep no mutable state between calls.
 */
#include "platform/services/builtin.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quenlow::services {

bool is_openable_url(const std::string& url) {
  static constexpr std::array<std::string_view, 7> schemes = {"http", "https", "mailto", "tel",
                                                              "irc",  "ircs",  "spotify"};
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

namespace {

// The window a window command addresses: its "label" argument, else the calling window.
std::string target_label(const Args& a, const CallContext& ctx) {
  auto label = a.opt_text("label");
  return label ? *label : ctx.label;
}

// Success carries no value back to the page; a failure hands over the platform's own error text.
Outcome from_status(const Status<std::string>& s) {
  if (s.ok()) return done();
  return fail_text(s.error());
}

}  // namespace

void register_builtin(Host& host, const AppInfo& info) {
  auto& s = host.services();

  // The info handlers capture a copy of info, because they run long after the caller's reference
  // may have gone.
  s.add("plugin:app|name", Runs::Main,
        [info](const Args&, CallContext&) { return done(info.name); });
  s.add("plugin:app|version", Runs::Main,
        [info](const Args&, CallContext&) { return done(info.version); });
  s.add("plugin:app|identifier", Runs::Main,
        [info](const Args&, CallContext&) { return done(info.identifier); });
  s.add("plugin:app|bundle_type", Runs::Main,
        [](const Args&, CallContext&) { return done(nullptr); });
  s.add("plugin:app|supports_multiple_windows", Runs::Main,
        [](const Args&, CallContext&) { return done(true); });

  s.add("plugin:event|emit", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string event = a.text("event");
    // A missing payload is sent as null, so listeners still get the event. The contains() check
    // has to come first: a const Json must not be indexed with an absent key.
    Json payload = a.raw().contains("payload") ? a.raw()["payload"] : Json(nullptr);
    ctx.host.emit(event, payload);
    return done();
  });
  s.add("plugin:event|emit_to", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string target = a.text("target");
    std::string event = a.text("event");
    Json payload = a.raw().contains("payload") ? a.raw()["payload"] : Json(nullptr);
    ctx.host.emit_to(target, event, payload);
    return done();
  });
  // Pages keep their own listener tables; the host only admits the calls.
  s.add("plugin:event|listen", Runs::Main, [](const Args& a, CallContext&) {
    // The name is read and then dropped; nothing is stored here, and the answer is null.
    a.text("event");
    return done(nullptr);
  });
  s.add("plugin:event|unlisten", Runs::Main, [](const Args&, CallContext&) { return done(); });

  s.add("plugin:window|show", Runs::Main, [](const Args& a, CallContext& ctx) {
    return from_status(ctx.host.platform().windows().show(target_label(a, ctx)));
  });
  s.add("plugin:window|hide", Runs::Main, [](const Args& a, CallContext& ctx) {
    return from_status(ctx.host.platform().windows().hide(target_label(a, ctx)));
  });
  s.add("plugin:window|set_focus", Runs::Main, [](const Args& a, CallContext& ctx) {
    return from_status(ctx.host.platform().windows().focus(target_label(a, ctx)));
  });
  s.add("plugin:window|close", Runs::Main, [](const Args& a, CallContext& ctx) {
    // Close makes the same hide() call as the hide command; this handler neither destroys the
    // window nor ends the loop.
    return from_status(ctx.host.platform().windows().hide(target_label(a, ctx)));
  });
  s.add("plugin:window|set_size", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string label = target_label(a, ctx);
    const Json& value = a.required("value");
    // Two shapes are accepted: {width, height} directly, or the same pair inside "Logical", which
    // wins when present. For {"Logical": {"width": 800, "height": 600}} the first read gives 0 and
    // 0, then the nested one gives 800 and 600. A missing side stays 0 and is passed on as such.
    int w = value.value("width", 0), h = value.value("height", 0);
    if (value.contains("Logical")) {
      w = value["Logical"].value("width", 0);
      h = value["Logical"].value("height", 0);
    }
    return from_status(ctx.host.platform().windows().set_size(label, w, h));
  });
  s.add("plugin:window|is_visible", Runs::Main, [](const Args& a, CallContext& ctx) {
    auto v = ctx.host.platform().windows().is_visible(target_label(a, ctx));
    // An empty result means there is no such window, which is kept apart from a window that exists
    // but is not visible.
    if (!v) return fail_text("window not found");
    return done(*v);
  });
  s.add("plugin:window|is_focused", Runs::Main, [](const Args& a, CallContext& ctx) {
    auto v = ctx.host.platform().windows().is_focused(target_label(a, ctx));
    if (!v) return fail_text("window not found");
    return done(*v);
  });
  s.add("plugin:window|get_all_windows", Runs::Main,
        [](const Args&, CallContext& ctx) { return done(ctx.host.platform().windows().labels()); });
  s.add("plugin:window|title", Runs::Main, [info](const Args&, CallContext&) {
    // The title is the application's name in lower case, the same for whichever window asks; a
    // "label" argument is not read.
    std::string t = info.name;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return done(t);
  });
  s.add("plugin:window|theme", Runs::Main, [](const Args&, CallContext&) { return done("dark"); });
  s.add("plugin:window|start_dragging", Runs::Main,
        [](const Args&, CallContext&) { return done(); });

  s.add("plugin:process|exit", Runs::Main, [](const Args& a, CallContext& ctx) {
    // The exit code stays 0 unless "code" is an integer; a text such as "3" or a fraction such as
    // 1.5 is ignored, not refused.
    int code = 0;
    if (a.raw().contains("code") && a.raw()["code"].is_number_integer())
      code = a.raw()["code"].get<int>();
    ctx.host.platform().loop().exit(code);
    return done();
  });
  s.add("plugin:process|restart", Runs::Main, [](const Args&, CallContext& ctx) {
    ctx.host.platform().loop().restart();
    return done();
  });

  s.add("plugin:opener|open_url", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::string url = a.text("url");
    // The scheme check must stay ahead of the opener call, since it is what keeps other schemes
    // from reaching the system.
    if (!is_openable_url(url)) return fail_text("Not allowed to open this address");
    return from_status(ctx.host.platform().opener().open_url(url));
  });
  // Takes `paths` (a list); the single `path` of older callers is still read.
  s.add("plugin:opener|reveal_item_in_dir", Runs::Main, [](const Args& a, CallContext& ctx) {
    std::vector<std::string> paths;
    const Json& raw = a.raw();
    // "paths" wins when both keys are present, even if it holds null. The pointer refers into the
    // call's own arguments, so no copy is made.
    const Json* p = raw.contains("paths")  ? &raw["paths"]
                    : raw.contains("path") ? &raw["path"]
                                           : nullptr;
    if (!p)
      return fail_text(
          "invalid args `paths` for command `reveal_item_in_dir`: missing field `paths`");
    if (p->is_string())
      paths.push_back(p->get<std::string>());
    else if (p->is_array())
      for (const auto& e : *p) {
        // One element that is not a string fails the whole call before anything is revealed.
        if (!e.is_string()) return fail_text("invalid path");
        paths.push_back(e.get<std::string>());
      }
    // Also catches a value that is neither text nor list, since such a value adds nothing to
    // paths.
    if (paths.empty()) return fail_text("invalid path");
    return from_status(ctx.host.platform().opener().reveal_items(paths));
  });
}

}  // namespace quenlow::services
