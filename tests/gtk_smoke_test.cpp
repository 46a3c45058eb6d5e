// The desktop backend end to end under a real X server: pages load from the page scheme,
// call host commands through the bridge (main-thread and asynchronous ones), receive events,
// keep their timers running while hidden, and close requests reach the close handler.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_text.h"
#include "host/host.h"
#include "platform/gtk/gtk_platform.h"
#include "support/desktop.h"
#include "support/testing.h"

namespace {

using namespace std::chrono_literals;
using quenlow::Args;
using quenlow::CallContext;
using quenlow::Host;
using quenlow::Json;
using quenlow::Outcome;
using quenlow::Runs;
using quenlow::platform::DialogRequest;
using quenlow::platform::GtkOptions;
using quenlow::platform::GtkPlatform;
using quenlow::platform::Page;
using quenlow::platform::SchemeResponse;
using quenlow::platform::WindowSpec;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The display and session bus of the test: started here when the environment has none.

class DesktopEnvironment : public ::testing::Environment {
 public:
  // Runs before the first test. A fatal failure here makes googletest skip the tests, so none of
  // them starts GTK without a display.
  void SetUp() override {
    ASSERT_TRUE(quenlow::test::ensure_display("1280x900x24")) << "Xvfb did not start";
    ASSERT_TRUE(quenlow::test::ensure_session_bus()) << "dbus-daemon did not start";
  }
  // No TearDown: stopping the servers before this process ends would pull the display and the
  // bus from under GTK and GDBus, which still hold them.
};

// Registered during static initialization, before main() runs the tests. Googletest takes
// ownership of the object, so nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// ---------------------------------------------------------------------------------------------

// What the pages reported through the command "test_report" and what the handlers saw.
class Probe {
 public:
  // Called from the handlers while the driver thread sleeps in one of the waits below; the
  // notification makes that wait look through the entries again.
  void add(Json entry) {
    std::lock_guard lock(m_);
    entries_.push_back(std::move(entry));
    cv_.notify_all();
  }
  // The first entry matching `pred`, waiting up to `timeout` for it.
  std::optional<Json> wait_for(const std::function<bool(const Json&)>& pred,
                               std::chrono::seconds timeout = 60s) {
    std::unique_lock lock(m_);
    std::optional<Json> found;
    // The condition is tested before the first sleep, so an entry that arrived earlier is found at
    // once. pred runs with the lock held and must not call back into the Probe. On a timeout found
    // stays empty.
    cv_.wait_for(lock, timeout, [&] {
      for (const auto& e : entries_)
        if (pred(e)) {
          found = e;
          return true;
        }
      return false;
    });
    return found;
  }
  // Whether `n` entries of `what` from `label` arrived within `timeout`.
  bool count(const std::string& label, const std::string& what, std::size_t n,
             std::chrono::seconds timeout = 60s) {
    // n is a total since the start of the test, not a number of new arrivals: after one "ready", a
    // wait for 2 needs just one more.
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [&] {
      return static_cast<std::size_t>(
                 std::count_if(entries_.begin(), entries_.end(), [&](const Json& e) {
                   return e.value("label", "") == label && e.value("what", "") == what;
                 })) >= n;
    });
  }
  // Gives the oldest match. Asking again for the same label and what returns the same entry, so a
  // repeated report needs count() or a narrower predicate.
  std::optional<Json> report(const std::string& label, const std::string& what,
                             std::chrono::seconds timeout = 60s) {
    return wait_for(
        [&](const Json& e) { return e.value("label", "") == label && e.value("what", "") == what; },
        timeout);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  // Entries are only added, never removed, which lets the driver wait for reports in another order
  // than the one they arrive in.
  std::vector<Json> entries_;
};

// The process id keeps test runs that share a session bus from meeting under one application name.
std::string unique_identifier() { return "com.quenlow.test.gtk" + std::to_string(getpid()); }

Host::Acl allow_all() {
  return [](const std::string&, const std::string&) { return true; };
}

// The label comes from the call context, not from the page's arguments, so a report is filed under
// the window that made the call. The handler keeps a reference to probe, which must live as long
// as commands can run.
void add_report_command(Host& host, Probe& probe) {
  host.commands().add(
      "test_report", Runs::Main, [&probe](const Args& a, CallContext& ctx) -> Outcome {
        probe.add({{"label", ctx.label}, {"what", a.text("what")}, {"value", a.any("value")}});
        return quenlow::done();
      });
}

WindowSpec main_spec() {
  WindowSpec w;
  w.label = "main";
  w.title = "quenlow";
  w.width = 900;
  w.height = 600;
  w.min_width = 640;
  w.min_height = 400;
  w.visible = true;
  w.transparent = true;
  w.theme = "dark";
  return w;
}

// Its label is used for two create() calls in the bridge test: the first must succeed, the second
// must be refused as a duplicate.
WindowSpec capture_spec() {
  WindowSpec w;
  w.label = "capture";
  w.width = 680;
  w.height = 200;
  w.visible = false;
  w.center = true;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.all_workspaces = true;
  w.skip_taskbar = true;
  w.theme = "dark";
  return w;
}

const char* const kSmokePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>smoke</title></head>
<body style="margin:0;background:#1d3f7a;color:#fff;font:28px sans-serif">
<h1 style="padding:24px">Bridge smoke page</h1><p id="state" style="padding:0 24px">starting</p>
<script src="/smoke.js"></script></body></html>)HTML";

// The page's script is an asset of its own: pages run no inline script.
const char* const kSmokeScript = R"JS((async () => {
  const q = window.__QUENLOW__;
  if (!q) { document.getElementById("state").textContent = "no bridge"; return; }
  const report = (what, value) => q.invoke("test_report", { what, value });
  const image = (src) => new Promise((done) => {
    const i = new Image();
    i.onload = () => done(i.naturalWidth + "x" + i.naturalHeight);
    i.onerror = () => done("error");
    i.src = src;
  });
  try {
    const echo = await q.invoke("test_echo", { text: "h\u00e9llo \u2713", n: 3, nested: { list: [1, null, true] } });
    const asyncAnswer = await q.invoke("test_async", { n: 21 });
    const prewritten = await q.invoke("test_prewritten");
    // Long answers, one mostly ASCII and one mostly not, arrive as they were written.
    const longAnswers = [];
    for (const pad of ["abcdefghijklmnopqrstuvwxyz\u00e9", "\u65e5\u672c\u8a9e\u{1F600}"]) {
      const times = 5000;
      const [row] = await q.invoke("test_prewritten", { pad, times });
      longAnswers.push(row.t === "line\u2028\"q\" \uFFFD\u{1F600}" + pad.repeat(times) && row.n === -7);
    }
    const failure = await q.invoke("test_fail").then(() => null, (e) => e);
    const missing = await q.invoke("no_such_command").then(() => null, (e) => e);
    const channel = window.webkit.messageHandlers.quenlow;
    const malformed = await channel.postMessage(42);
    const forged = await channel.postMessage(JSON.stringify({ cmd: "test_echo", args: { text: "x" }, token: "guess" }));
    const notJson = await channel.postMessage("{cmd:");
    // A call nested 100,000 deep is refused as it is read, before anything copies it.
    const deep = await channel.postMessage('{"cmd":"test_echo","args":{"a":' + "[".repeat(100000) +
      "]".repeat(100000) + '},"token":"guess"}');
    q.listen("test://ping", (payload) => report("event", payload));
    await report("ready", {
      label: q.label, href: location.href, echo, asyncAnswer, prewritten, longAnswers, failure, missing, malformed, forged, notJson, deep,
      tokenVisible: "__QUENLOW_TOKEN__" in window,
      secure: window.isSecureContext,
      uuid: typeof crypto.randomUUID === "function" ? crypto.randomUUID() : null,
      subtle: typeof crypto.subtle === "object" && crypto.subtle !== null,
      image: await image("corvel-image://ok.svg"),
      missingImage: await image("corvel-image://none.png"),
      inlineScriptRan: await new Promise((done) => {
        const s = document.createElement("script");
        s.textContent = "window.__inlineRan = true";
        document.body.append(s);
        setTimeout(() => done(window.__inlineRan === true), 50);
      }),
    });
    document.getElementById("state").textContent = "bridge ready in " + q.label;
    if (q.label === "main" && !sessionStorage.getItem("dialogShown")) {
      sessionStorage.setItem("dialogShown", "1");  // once: a reload comes back here
      await report("dialog", await q.invoke("test_dialog"));
    }
    // Thirty short timers one after another: a throttled hidden page needs a second each.
    const t0 = performance.now();
    let n = 0;
    await new Promise((resolve) => {
      const tick = () => (++n >= 30 ? resolve() : setTimeout(tick, 20));
      setTimeout(tick, 20);
    });
    await report("timers", { ms: performance.now() - t0, visibility: document.visibilityState });
  } catch (e) {
    report("error", String((e && e.stack) || e));
  }
})();
)JS";

// The natural size is 10 by 20, which the page must measure and report as "10x20".
const char* const kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20"><rect width="10" height="20"/></svg>)";

// Asks the running instance to activate, as a second launch of the application does.
bool activate_over_dbus(const std::string& app_id) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // GApplication exports its object at a path made from the identifier: "com.quenlow.test.gtk42"
  // becomes "/com/quenlow/test/gtk42".
  std::string path = "/" + app_id;
  for (auto& c : path)
    if (c == '.') c = '/';
  GVariantBuilder empty;
  g_variant_builder_init(&empty, G_VARIANT_TYPE("a{sv}"));
  // Blocks for up to 30 seconds until the instance answers. That instance lives in this same
  // process, so the call is made from the driver thread and leaves the main loop free to reply.
  // g_variant_new uses up the builder, and the call takes over the floating parameters, so neither
  // is released here.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, app_id.c_str(), path.c_str(), "org.freedesktop.Application", "Activate",
      g_variant_new("(a{sv})", &empty), nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  bool ok = answer != nullptr;
  if (answer) g_variant_unref(answer);
  g_clear_error(&error);
  // Gives back only the reference from g_bus_get_sync; the shared connection can still be in use
  // elsewhere in the process.
  g_object_unref(bus);
  return ok;
}

// Runs fn on the main thread and waits for it.
template <class F>
auto on_main(GtkPlatform& p, F fn) -> decltype(fn()) {
  // The result passes through set_value, so fn must return something: a void fn does not compile.
  // Capturing locals by reference works because get() holds this frame until the value is set. Use
  // it from another thread than the main one, as the driver does, since get() would otherwise
  // block the loop that has to run the task.
  std::promise<decltype(fn())> done;
  auto result = done.get_future();
  p.loop().post_to_main([&] { done.set_value(fn()); });
  return result.get();
}

// Two threads share the work. This one becomes the main thread of the platform and runs the loop
// with its handlers, while the driver thread walks through the scenario and stores what it sees.
// Nearly all expectations come after the loop has ended and the driver is joined.
TEST(GtkPlatform, BridgeEventsHiddenTimersCloseAndReopen) {
  quenlow::test::TempDir dir;
  GtkPlatform platform(unique_identifier(), GtkOptions{true, true});
  Host host(platform, allow_all());
  Probe probe;
  std::mutex paths_m;
  std::vector<std::string> served;

  add_report_command(host, probe);
  host.commands().add("test_echo", Runs::Main,
                      [&platform](const Args& a, CallContext& ctx) -> Outcome {
                        // The answer starts as a copy of the arguments, so the page gets back
                        // exactly what arrived, with the thread and the calling label added.
                        Json out = a.raw();
                        out["onMain"] = platform.loop().is_main_thread();
                        out["label"] = ctx.label;
                        return quenlow::done(out);
                      });
  // An answer written as JSON text (as the SQL service writes its rows), from a task.
  // Given a `pad` and a number of `times`, the text goes on with it: long answers travel
  // otherwise.
  host.commands().add("test_prewritten", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    // The byte FF never occurs in valid UTF-8; the pages expect U+FFFD in its place, with the line
    // separator and the quotes intact.
    std::string text = "line\u2028\"q\" \xFF\U0001F600";
    // Without arguments times is 0 and the text stays short. With 5000 repeats, the mostly ASCII
    // pad of 28 bytes adds 140,000 bytes and the other one, 13 bytes long, adds 65,000.
    for (int i = a.raw().value("times", 0); i > 0; --i) text += a.raw().value("pad", "");
    quenlow::JsonText t;
    t.raw("[{\"t\":");
    t.string(text);
    t.raw(",\"n\":");
    t.integer(-7);
    t.raw("}]");
    return quenlow::done(t.take());
  });
  host.commands().add(
      "test_async", Runs::Async, [&platform](const Args& a, CallContext&) -> Outcome {
        int n = a.raw().value("n", 0);
        return quenlow::done(Json{{"double", n * 2}, {"onMain", platform.loop().is_main_thread()}});
      });
  // A save dialog, run modally from a main-thread command as the dialog service does; the
  // "user" presses its accept button while it shows (the first presses may land while the
  // chooser still checks the folder, and are ignored by it).
  host.commands().add("test_dialog", Runs::Main, [&](const Args&, CallContext&) -> Outcome {
    // The timer has to be set before choose_files, which does not return until the dialog is
    // answered. The modal dialog keeps dispatching timers meanwhile, and that is how the press
    // gets in.
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
          // A callback passed as a plain C function pointer cannot capture, so the flag is static
          // and keeps its value for the whole process. A second dialog would start with it already
          // true, and the timer could then stop before that dialog appears; the page asks for just
          // one.
          static bool pressed = false;
          GList* windows = gtk_window_list_toplevels();
          bool showing = false;
          for (GList* l = windows; l; l = l->next) {
            if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) || !gtk_widget_get_mapped(GTK_WIDGET(l->data)))
              continue;
            showing = true;
            if (GtkWidget* accept =
                    gtk_dialog_get_widget_for_response(GTK_DIALOG(l->data), GTK_RESPONSE_ACCEPT)) {
              gtk_button_clicked(GTK_BUTTON(accept));
              pressed = true;
            }
          }
          // Frees the list alone; the windows in it belong to GTK.
          g_list_free(windows);
          // Not showing and not yet pressed means the dialog is still to come, so keep ticking.
          // Showing after a press means the press was ignored, so try again. Only when a press was
          // made and no dialog shows does the timer end.
          return showing || !pressed ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        nullptr);
    DialogRequest req;
    req.title = "Export";
    req.save = true;
    req.default_path = (dir / "out.md").string();
    auto chosen = platform.dialogs().choose_files(req);
    // A cancelled dialog would answer null. Accepting the suggested name unchanged gives a list
    // with that single path.
    return quenlow::done(chosen ? Json(*chosen) : Json());
  });
  host.commands().add("test_fail", Runs::Main, [](const Args&, CallContext&) -> Outcome {
    return quenlow::fail_record("test_code", "it failed on purpose");
  });

  // Commands, pages, schemes and handlers are all set up before run(), because the windows made at
  // its start begin loading at once and need them.
  platform.attach(host, [&](const std::string& path) -> std::optional<Page> {
    std::lock_guard lock(paths_m);
    served.push_back(path);
    if (path == "/index.html") return Page{kSmokePage, "text/html"};
    if (path == "/smoke.js") return Page{kSmokeScript, "text/javascript"};
    return std::nullopt;
  });
  // The whole address is compared, so the page's request for none.png falls through to the 404 and
  // must end in the image's error handler.
  platform.schemes().add("corvel-image", [](const std::string& uri) {
    if (uri == "corvel-image://ok.svg")
      return SchemeResponse{200, {{"Content-Type", "image/svg+xml"}}, kSvg};
    return SchemeResponse{404, {{"Content-Type", "text/plain"}}, "not found: none.png"};
  });
  platform.windows().set_data_dir((dir / "web").string());
  // The return value decides: true lets the window close, false keeps it. The thread is recorded
  // because the driver asks for the close from outside the main thread.
  platform.windows().on_close_requested([&](const std::string& label) {
    probe.add({{"label", label},
               {"what", "close-requested"},
               {"onMain", platform.loop().is_main_thread()}});
    if (label != "main") return true;
    (void)platform.windows().hide("main");
    return false;
  });
  platform.loop().on_reopen([&] {
    // "app" stands in for a window label, since a reopen concerns the application and not one
    // window.
    probe.add({{"label", "app"}, {"what", "reopen"}});
    (void)platform.windows().show("main");
  });

  // Written by the driver alone and read here only after join(), so it needs no lock. A page
  // report that never came leaves its key out, which the contains() checks further down rely on.
  Json seen = Json::object();
  // Started before run(), which holds this thread until somebody calls exit(). The driver can wait
  // right away, as the reports come in once the loop is running.
  std::thread driver([&] {
    auto finish = [&] { platform.loop().exit(0); };
    auto main_ready = probe.report("main", "ready");
    auto capture_ready = probe.report("capture", "ready");
    // Leaving early still has to stop the loop; otherwise run() would not return and the test
    // would hang instead of failing.
    if (!main_ready || !capture_ready) return finish();
    seen["mainReady"] = (*main_ready)["value"];
    seen["captureReady"] = (*capture_ready)["value"];
    if (auto d = probe.report("main", "dialog")) seen["dialog"] = (*d)["value"];
    // The capture window shows no dialog, so its timers may have been reported while "main" was
    // still busy with one. The entry is kept either way.
    auto capture_timers = probe.report("capture", "timers");
    auto main_timers = probe.report("main", "timers");
    if (capture_timers) seen["captureTimers"] = (*capture_timers)["value"];
    if (main_timers) seen["mainTimers"] = (*main_timers)["value"];

    // An event to one window only: main hears 7, capture's first event is 8.
    platform.loop().run_on_main([&] {
      platform.windows().deliver_event("main", {{"event", "test://ping"}, {"payload", {{"n", 7}}}});
      platform.windows().deliver_event("capture",
                                       {{"event", "test://ping"}, {"payload", {{"n", 8}}}});
    });
    if (auto e = probe.report("main", "event")) seen["mainEvent"] = (*e)["value"];
    // Had capture also received the event meant for "main", its oldest entry would hold 7 and the
    // comparison with 8 would fail.
    if (auto e = probe.report("capture", "event")) seen["captureEvent"] = (*e)["value"];

    // The close button of "main": the handler hides it, the window stays.
    platform.request_close("main");
    if (auto c = probe.report("main", "close-requested")) seen["closeMain"] = *c;
    // The close handler reports first and hides the window afterwards. Asking on the main thread
    // puts the question behind the rest of that handler, so the answer is not taken too early.
    seen["mainAfterClose"] = on_main(platform, [&] {
      // If visibility cannot be read it counts as visible here, and as hidden after the reopen
      // below. Each default is the value that its check rejects.
      return Json{{"exists", platform.windows().exists("main")},
                  {"visible", platform.windows().is_visible("main").value_or(true)}};
    });

    // A second launch activates this instance: the reopen handler brings "main" back.
    seen["activated"] = activate_over_dbus(platform.application_id());
    seen["reopened"] = probe.report("app", "reopen").has_value();
    seen["mainAfterReopen"] =
        on_main(platform, [&] { return platform.windows().is_visible("main").value_or(false); });

    // A reload brings the page up again, bridge included.
    (void)on_main(platform, [&] { return platform.windows().reload("main").ok(); });
    // The first "ready" is still stored, so only a total of 2 proves that the page came up again.
    // The mark in sessionStorage outlives the reload and keeps the page from opening a second
    // dialog.
    seen["reloaded"] = probe.count("main", "ready", 2);
    if (const char* shot = std::getenv("QUENLOW_GTK_SHOT")) {
      // For looking at the result by eye: a round trip through the page first, so it has run.
      platform.loop().run_on_main([&] {
        platform.windows().deliver_event("main", {{"event", "test://ping"}, {"payload", 9}});
      });
      // report() would return the older event with n 7, so the wait looks for the bare payload 9
      // itself.
      probe.wait_for([](const Json& e) {
        return e.value("what", "") == "event" && e.value("value", Json()) == 9;
      });
      std::string cmd = std::string("import -window root ") + shot;
      seen["shot"] = std::system(cmd.c_str());
    }

    // Other windows close when their handler allows it.
    platform.request_close("capture");
    // Waits for the handler to be asked before looking whether the window is gone.
    probe.report("capture", "close-requested");
    seen["captureExists"] = on_main(platform, [&] { return platform.windows().exists("capture"); });
    finish();
  });

  // Set inside the start-up callback and checked after the loop, where a failure can no longer
  // leave the driver waiting on a loop that has stopped.
  bool created = false, duplicate_refused = false;
  int status = platform.loop().run([&] {
    auto main = platform.windows().create(main_spec());
    auto capture = platform.windows().create(capture_spec());
    created = main.ok() && capture.ok();
    duplicate_refused = !platform.windows().create(capture_spec()).ok();
  });
  // The driver uses locals of this test by reference, so it must end before they go. Destroying a
  // std::thread that is still joinable would also terminate the process.
  driver.join();

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(duplicate_refused);
  // The driver stores this key only after both pages have reported, so it vouches for captureReady
  // as well.
  ASSERT_TRUE(seen.contains("mainReady")) << "the pages did not come up: " << seen.dump();
  {
    std::lock_guard lock(paths_m);
    EXPECT_NE(std::find(served.begin(), served.end(), "/index.html"), served.end());
  }

  for (const char* key : {"mainReady", "captureReady"}) {
    const Json& r = seen[key];
    SCOPED_TRACE(key);
    EXPECT_EQ(r["href"], "quenlow-app://localhost/index.html");
    EXPECT_EQ(r["inlineScriptRan"], false) << "the page's content policy let an inline script run";
    EXPECT_EQ(r["echo"]["text"], "h\u00e9llo \u2713");
    EXPECT_EQ(r["echo"]["nested"], Json::parse(R"({"list":[1,null,true]})"));
    EXPECT_EQ(r["echo"]["onMain"], true);
    EXPECT_EQ(r["echo"]["label"], r["label"]);
    // The page sent 21, hence 42. onMain is false because the command is registered as
    // Runs::Async, unlike test_echo above.
    EXPECT_EQ(r["asyncAnswer"], Json::parse(R"({"double":42,"onMain":false})"));
    EXPECT_EQ(r["prewritten"],
              Json::array({{{"t", "line\u2028\"q\" \uFFFD\U0001F600"}, {"n", -7}}}));
    EXPECT_EQ(r["longAnswers"], Json::array({true, true}));
    EXPECT_EQ(r["failure"],
              Json::parse(R"({"code":"test_code","message":"it failed on purpose"})"));
    EXPECT_EQ(r["missing"], "Command no_such_command not found");
    // "deep" carries the same wrong token as "forged" but gets the answer for malformed messages,
    // which shows that reading the message comes before judging its token.
    for (const char* bad : {"malformed", "notJson", "deep"})
      EXPECT_EQ(Json::parse(r[bad].get<std::string>()),
                Json::parse(R"({"err":"bridge: malformed message"})"))
          << bad;
    // This message is well formed and fails on its token alone. The raw channel answers with JSON
    // text, so it is parsed here, while invoke() hands the page a finished value or a rejection.
    EXPECT_EQ(Json::parse(r["forged"].get<std::string>())["err"],
              "bridge: call from outside the interface refused");
    EXPECT_EQ(r["tokenVisible"], false);
    EXPECT_EQ(r["secure"], true);
    // Browsers offer randomUUID and crypto.subtle only in a secure context, so both confirm the
    // flag above. The text form has 32 hex digits and 4 hyphens, 36 characters.
    EXPECT_TRUE(r["uuid"].is_string() && r["uuid"].get<std::string>().size() == 36) << r["uuid"];
    EXPECT_EQ(r["subtle"], true);
    EXPECT_EQ(r["image"], "10x20");
    EXPECT_EQ(r["missingImage"], "error");
  }
  EXPECT_EQ(seen["mainReady"]["label"], "main");
  EXPECT_EQ(seen["captureReady"]["label"], "capture");

  // The capture window never showed: its page is hidden and its timers still run at pace
  // (30 timers of 20 ms; throttled to one a second they would need half a minute).
  ASSERT_TRUE(seen.contains("captureTimers"));
  EXPECT_EQ(seen["captureTimers"]["visibility"], "hidden");
  // At full pace the timers need about 600 ms. The limit of 10 seconds leaves room for a slow
  // machine and still lies well below the throttled 30.
  EXPECT_LT(seen["captureTimers"]["ms"].get<double>(), 10000.0);

  EXPECT_EQ(seen["dialog"], Json::array({(dir / "out.md").string()}));

  EXPECT_EQ(seen["mainEvent"], Json::parse(R"({"n":7})"));
  EXPECT_EQ(seen["captureEvent"], Json::parse(R"({"n":8})"));

  ASSERT_TRUE(seen.contains("closeMain"));
  EXPECT_EQ(seen["closeMain"]["onMain"], true);
  EXPECT_EQ(seen["mainAfterClose"], Json::parse(R"({"exists":true,"visible":false})"));
  EXPECT_EQ(seen["activated"], true);
  EXPECT_EQ(seen["reopened"], true);
  EXPECT_EQ(seen["mainAfterReopen"], true);
  EXPECT_EQ(seen["reloaded"], true);
  EXPECT_EQ(seen["captureExists"], false);
}

// ---------------------------------------------------------------------------------------------
// Local storage survives a restart through the process service's restart(): the child writes
// a value, restarts itself (same program, same arguments), and the restarted child reads it.

constexpr const char* kChildDirVar = "QUENLOW_GTK_CHILD_DIR";

// The DISABLED_ prefix keeps this out of ordinary runs. The parent test below selects it by name,
// turns disabled tests on and passes the directory in the environment; without that variable it
// fails at once.
TEST(GtkPlatformChild, DISABLED_StoragePhase) {
  const char* dir_text = std::getenv(kChildDirVar);
  ASSERT_NE(dir_text, nullptr);
  fs::path dir(dir_text);
  fs::path marker = dir / "written";
  // The marker file tells the two lives of the process apart: missing in the first, present after
  // the restart.
  bool second = fs::exists(marker);
  std::string value = second ? quenlow::test::read_file(marker) : "v-" + std::to_string(getpid());

  GtkPlatform platform(unique_identifier(), GtkOptions{false, true});
  Host host(platform, allow_all());
  host.commands().add("test_report", Runs::Main, [&](const Args& a, CallContext&) -> Outcome {
    Json v = a.any("value");
    if (!second) {
      // The marker must be on disk before the restart. Without it the new process would take
      // itself for the first one and restart again.
      quenlow::test::write_file(marker, value);
      platform.loop().restart();
    } else {
      quenlow::test::write_file(dir / "read",
                                v.is_string() ? v.get<std::string>() : std::string("<none>"));
      platform.loop().exit(0);
    }
    return quenlow::done();
  });
  // The first script stores the value and only then reports, because that report is what triggers
  // the restart. The second reads the value back and sends it along.
  std::string script =
      second
          ? R"(window.__QUENLOW__.invoke("test_report",
        {what: "read", value: localStorage.getItem("quenlow-test")});)"
          : R"(localStorage.setItem("quenlow-test", ")" + value +
                R"(");window.__QUENLOW__.invoke("test_report", {what: "written", value: null});)";
  // Any path other than /page.js gets the small HTML page, so whichever address the window opens
  // first leads to the script.
  platform.attach(host, [&](const std::string& path) {
    if (path == "/page.js") return std::optional<Page>(Page{script, "text/javascript"});
    return std::optional<Page>(Page{R"(<script src="/page.js"></script>)", "text/html"});
  });
  // Both lives use the same folder below the parent's temporary directory; this is where the value
  // has to last.
  platform.windows().set_data_dir((dir / "web").string());
  int status = platform.loop().run([&] {
    WindowSpec w = main_spec();
    w.visible = false;
    ASSERT_TRUE(platform.windows().create(w).ok());
  });
  EXPECT_EQ(status, 0);
}

TEST(GtkPlatform, LocalStorageSurvivesRestart) {
  quenlow::test::TempDir dir;
  int p[2];
  // A plain pipe has no close-on-exec flag, so the write end passes into the program started by
  // execl.
  ASSERT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    setenv(kChildDirVar, dir.str().c_str(), 1);
    // p[1] stays open across exec (and across the restart): EOF means the child has ended.
    execl("/proc/self/exe", "gtk_smoke_test",
          "--gtest_filter=GtkPlatformChild.DISABLED_StoragePhase",
          "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, and 127 then fails the status check below.
    _exit(127);
  }
  // As long as the parent held its own write end, the read below would never see the end of the
  // pipe.
  close(p[1]);
  pollfd fd{p[0], POLLIN, 0};
  char buf[64];
  bool ended = false;
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // Waiting in slices of one second lets the loop check the deadline again. A read of 0 is the
    // end of the pipe; an error ends the wait too.
    if (poll(&fd, 1, 1000) > 0) ended = read(p[0], buf, sizeof buf) <= 0;
  }
  close(p[0]);
  // Without the kill, waitpid would block for as long as a stuck child lives.
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  // Collected before the first assertion, so a failing test leaves no zombie behind.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(ended) << "the child did not finish";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(fs::exists(dir / "written"));
  ASSERT_TRUE(fs::exists(dir / "read")) << "the restarted child did not report";
  // Equal files mean that the value set before the restart came back from local storage after it.
  EXPECT_EQ(quenlow::test::read_file(dir / "read"), quenlow::test::read_file(dir / "written"));
}

}  // namespace
