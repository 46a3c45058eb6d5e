// The application shell over the headless platform: quick capture, tray and application
// menu, control socket, deep links and notifications, as the platform records them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_commands.h"
#include "shell/config.h"
#include "shell/control_socket.h"
#include "shell/menus.h"
#include "shell/modules.h"
#include "shell/notifications.h"
#include "shell/quick_capture.h"
#include "shell/startup.h"
#include "core/text.h"
#include "shell/setup.h"
#include "shell/windows.h"
#include "platform/services/deep_link.h"
#include "platform/services/notification.h"
#include "workspace/config.h"
#include "support/testing.h"

using namespace quenlow;
using namespace std::chrono_literals;

namespace {

// The events one window's page receives, with their payloads.
class PageEvents {
 public:
  // The subscription callback captures `this`, so the object has to stay where it was built; the
  // mutex member already rules out copying and moving. Events delivered before construction are
  // not seen, which is why tests build it before they trigger anything.
  PageEvents(platform::HeadlessPlatform& p, const std::string& label) : p_(p) {
    id_ = p_.subscribe(label, [this](const std::string& line) {
      // The lock pairs with the test thread reading in wait() and count(), and the notify makes a
      // waiting test look at the list again.
      std::lock_guard lock(m_);
      events_.push_back(Json::parse(line));
      cv_.notify_all();
    });
  }
  // Unsubscribing in the destructor body comes before the members are destroyed, so the mutex and
  // the list still exist while the subscription does. Tests declare this object after the Shell,
  // so it goes first and `p_` is still valid here.
  ~PageEvents() { p_.unsubscribe(id_); }
  // Waits until `n` events named `name` arrived; answers them.
  std::vector<Json> wait(const std::string& name, std::size_t n,
                         std::chrono::seconds timeout = 20s) {
    // Events are not consumed: the count runs from construction on. After wait(name, 1), a second
    // event is awaited with wait(name, 2), whose answer holds both payloads, oldest first. On
    // timeout the answer is shorter than `n`, so callers check its size.
    std::unique_lock lock(m_);
    std::vector<Json> found;
    cv_.wait_for(lock, timeout, [&] {
      // The predicate runs again after each wake-up, so the result is rebuilt from scratch;
      // without this the earlier matches would be added twice.
      found.clear();
      for (const auto& e : events_)
        if (e["event"] == name) found.push_back(e["payload"]);
      // More than `n` matches may already be there, and all of them are returned, so an exact size
      // check also catches a surplus event.
      return found.size() >= n;
    });
    return found;
  }
  std::size_t count(const std::string& name) {
    // Unlike wait(), this looks once and returns at once, which suits checks that something has
    // not happened so far.
    std::lock_guard lock(m_);
    std::size_t n = 0;
    // The comparison binds tighter than `+=`, so each event adds 1 or 0.
    for (const auto& e : events_) n += e["event"] == name;
    return n;
  }

 private:
  platform::HeadlessPlatform& p_;
  int id_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  // Guarded by `m_`, in order of arrival, and kept until the object goes.
  std::vector<Json> events_;
};

// The shell as start-up builds it: the main window, then the setup step.
struct Shell {
  // The three flags default to a development start without a workspace, whose panel page has
  // already reported in. Commands are registered first, since the constructor itself calls one of
  // them at the end.
  explicit Shell(const std::string& socket_path, bool no_active_workspace = true,
                 bool not_production = true, bool panel_page_ready = true) {
    shell::register_capture_commands(fx.host());
    shell::register_menu_commands(fx.host());
    shell::register_notification_commands(fx.host());
    services::register_notification(fx.host());
    services::register_deep_link(fx.host(), {"quenlow"});
    // Windows and setup are built on the platform's main thread. An ASSERT in this lambda leaves
    // only the lambda: the test is marked as failed, but the constructor goes on and the remaining
    // setup steps are skipped.
    fx.on_main([&] {
      ASSERT_TRUE(fx.platform()
                      .windows()
                      .create(shell::build_config("com.quenlow.app.dev").main_window)
                      .ok());
      auto setup = shell::run_setup(fx.host(), {socket_path, no_active_workspace, not_production});
      ASSERT_TRUE(setup.ok()) << setup.error();
      // As the main window's first frame does.
      shell::finish_setup(fx.host());
    });
    // The panel's page has loaded and listens, as it does soon after start.
    if (panel_page_ready) {
      // Without this call the panel counts as not ready, and a capture loads its page instead of
      // showing it at once. Tests of that path pass false.
      EXPECT_TRUE(fx.call("capture_panel_ready", Json::object(), "capture").ok());
    }
  }
  // The body runs before the member `fx` is destroyed, so the host is still alive while the setup
  // is taken down.
  ~Shell() { shell::end_setup(fx.host()); }

  // The recorded calls named `call` (and, when given, of window `label`).
  std::vector<Json> calls(const std::string& call, const std::string& label = "") {
    // An empty `label` matches all entries of that name. An entry without a label reads as "", so
    // it never matches a named window.
    std::vector<Json> out;
    for (const auto& e : fx.platform().log())
      if (e["call"] == call && (label.empty() || e.value("label", "") == label)) out.push_back(e);
    return out;
  }
  // What happened from the first "capture://start" on, as "call label" lines.
  std::vector<std::string> trace_from_start() {
    std::vector<std::string> out;
    bool started = false;
    for (const auto& e : fx.platform().log()) {
      std::string call = e["call"];
      std::string what = call == "event.deliver" ? e["event"].get<std::string>() : call;
      // The flag is set before the check below, so the start event itself is the first line;
      // whatever the setup logged earlier is dropped.
      if (what == "capture://start") started = true;
      if (!started) continue;
      out.push_back(what + " " + e.value("label", "") + " " + e["thread"].get<std::string>());
    }
    return out;
  }

  test::HostFixture fx;
};

// The path lies in the test's own temporary directory, so tests do not meet on one socket.
std::string socket_path(const test::TempDir& dir) { return (dir / "control.sock").string(); }

// Connects to the control socket, writes `message` (when not empty) and closes.
bool send_to(const std::string& path, const std::string& message,
             std::chrono::milliseconds hold = 0ms) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Zeroed, and the copy below leaves out the last byte, so the path stays terminated. A path too
  // long for `sun_path` would be cut short.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // An empty message tests a client that only connects, and success then means the connect alone.
  // Otherwise a partial write counts as failure.
  if (ok && !message.empty())
    ok = write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
  // Keeps the connection open without sending more, to play a client that lingers.
  if (hold.count() > 0) std::this_thread::sleep_for(hold);
  close(fd);
  return ok;
}

// A grab that says which thread it ran on and counts its runs. The counts are shared with the
// installed grab: a capture's thread is not joined, so it may still run the grab when the test
// is over.
struct CountingGrab {
  struct Counts {
    std::atomic<int> runs{0};
    std::mutex m;
    std::vector<std::thread::id> threads;
  };
  // Has to be declared before the references below: members are initialised in declaration order,
  // and those bind to what this points to.
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
  std::atomic<int>& runs = counts->runs;
  std::mutex& m = counts->m;
  std::vector<std::thread::id>& threads = counts->threads;
  void install() {
    // The lambda holds its own copy of the shared pointer and nothing of `this`, so a late run
    // still finds its counters after the CountingGrab is gone.
    shell::set_context_grab([counts = counts] {
      {
        // The thread id is stored before the run is counted, so once `runs` reads n, at least n
        // ids are in the list.
        std::lock_guard lock(counts->m);
        counts->threads.push_back(std::this_thread::get_id());
      }
      // Counts from 1, so the "run" field of a record tells which capture made it.
      int n = ++counts->runs;
      return Json{{"kind", "self"}, {"appName", "Quenlow"}, {"run", n}};
    });
  }
  // The grab is set for the whole process, so it is taken out again before the next test.
  ~CountingGrab() { shell::set_context_grab(nullptr); }
};

}  // namespace

TEST(QuickCapture, StartEventThenPanelOnTheMainThreadThenContextFromACaptureThread) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  PageEvents page(shell.fx.platform(), "capture");
  CountingGrab grab;
  grab.install();
  // Drops what the setup logged, so that the trace below holds this test's captures alone.
  shell.fx.platform().clear_log();

  // From a page (main thread) and from another thread (as the control socket calls it).
  EXPECT_EQ(shell.fx.call("trigger_capture_command", Json::object(), "capture").value(), nullptr);
  // Waiting for the first context before the second trigger fixes the order of the log; otherwise
  // the second start could come before the first context and the trace would differ.
  ASSERT_EQ(page.wait("capture://context", 1).size(), 1u);
  // Joining shows only that the trigger returned; the capture it started reports later, hence the
  // wait that follows.
  std::thread([&] { shell::trigger_capture(shell.fx.host()); }).join();
  auto contexts = page.wait("capture://context", 2);
  ASSERT_EQ(contexts.size(), 2u);
  EXPECT_EQ(contexts[0]["kind"], "self");
  EXPECT_EQ(page.wait("capture://start", 2), (std::vector<Json>{nullptr, nullptr}));

  std::vector<std::string> once = {"capture://start capture main", "window.center capture main",
                                   "window.show capture main", "window.focus capture main",
                                   "capture://context capture main"};
  // The same five steps are expected whether the trigger came from a page or from another thread,
  // with the window calls on "main" both times.
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(shell.trace_from_start(), twice);

  // Each capture ran on a thread of its own, neither the main thread nor the caller's.
  std::thread::id main_id;
  // The main thread's id can only be read by a task running there.
  shell.fx.on_main([&] { main_id = std::this_thread::get_id(); });
  // The capture threads write this list under the same mutex, and they are not joined, so reading
  // it needs the lock.
  std::lock_guard lock(grab.m);
  ASSERT_EQ(grab.threads.size(), 2u);
  for (auto id : grab.threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_NE(id, main_id);
  }
  EXPECT_EQ(shell.fx.platform().windows().is_visible("capture"), true);
  EXPECT_EQ(shell.fx.platform().windows().is_focused("capture"), true);
}

TEST(QuickCapture, DoesNotWaitForTheCaptureAndEveryTriggerCapturesAgain) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  PageEvents page(shell.fx.platform(), "capture");
  std::promise<void> release;
  // Both capture threads wait for the same signal, which takes a shared future; each may wait on
  // it and one set_value() lets both go.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  // This grab refers to locals of the test, so the test has to receive both contexts, and with
  // them the end of both runs, before it returns.
  shell::set_context_grab([&] {
    int n = ++started;
    released.wait();
    return Json{{"kind", "error"}, {"message", "run " + std::to_string(n)}};
  });

  // Both triggers return and both panels come up while the captures are still running.
  ASSERT_TRUE(shell.fx.call("trigger_capture_command").ok());
  ASSERT_TRUE(shell.fx.call("trigger_capture_command").ok());
  EXPECT_EQ(page.wait("capture://start", 2).size(), 2u);
  EXPECT_EQ(shell.calls("window.show", "capture").size(), 2u);
  // No context yet although both panels are up: the grabs are still blocked, so neither trigger
  // can have waited for its result.
  EXPECT_EQ(page.count("capture://context"), 0u);
  release.set_value();
  EXPECT_EQ(page.wait("capture://context", 2).size(), 2u);
  shell::set_context_grab(nullptr);
}

TEST(QuickCapture, RecordsTheFrontWindowBeforeThePanelTakesTheFocus) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  PageEvents page(shell.fx.platform(), "capture");
  // Starts as true, so the check below fails as well if the front-window reader is never run.
  std::atomic<bool> panel_was_up{true};
  // This form takes two functions: the second reads the front window, the first makes the context
  // from what was read. The reader's answer comes back in the record under "front", which shows
  // that it was handed over unchanged.
  shell::set_context_grab(
      [](const Json& front) {
        return Json{{"kind", "app"}, {"front", front}};
      },
      [&]() -> Json {
        panel_was_up = shell.fx.platform().windows().is_visible("capture") == true;
        return Json{{"id", 77}, {"pid", 1234}};
      });
  // Makes sure the panel is down before the trigger, so that finding it visible in the reader
  // could only mean it was shown too early.
  shell.fx.on_main([&] { (void)shell.fx.platform().windows().hide("capture"); });
  ASSERT_TRUE(shell.fx.call("trigger_capture_command").ok());
  auto contexts = page.wait("capture://context", 1);
  shell::set_context_grab(nullptr);
  ASSERT_EQ(contexts.size(), 1u);
  EXPECT_FALSE(panel_was_up);
  EXPECT_EQ(contexts[0]["front"], (Json{{"id", 77}, {"pid", 1234}}));
  EXPECT_EQ(shell.fx.platform().windows().is_visible("capture"), true);
}

TEST(QuickCapture, ContextIsTheFailedCaptureRecordWithoutAWorkingGrab) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  PageEvents page(shell.fx.platform(), "capture");

  // Clears any installed grab: the trigger must still answer with an error record, so the page is
  // not left waiting for a context.
  shell::set_context_grab(nullptr);
  shell::trigger_capture(shell.fx.host());
  // The capture thread reads the grab when it runs: change it only once that one is done.
  ASSERT_EQ(page.wait("capture://context", 1).size(), 1u);
  // An exception thrown by the grab must not escape the capture thread. Its text ends up in the
  // record: "script runner missing" follows the fixed words "Context capture failed: ".
  shell::set_context_grab([]() -> Json { throw std::runtime_error("script runner missing"); });
  shell::trigger_capture(shell.fx.host());
  auto contexts = page.wait("capture://context", 2);
  shell::set_context_grab(nullptr);
  ASSERT_EQ(contexts.size(), 2u);
  EXPECT_EQ(contexts[0],
            Json::parse(
                R"({"kind":"error","message":"Context capture is not available in this build"})"));
  EXPECT_EQ(
      contexts[1],
      Json::parse(R"({"kind":"error","message":"Context capture failed: script runner missing"})"));
}

TEST(QuickCapture, APageThatListensLateAsksForTheCaptureItMissed) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  PageEvents page(shell.fx.platform(), "capture");
  // Asks as a page would. Three answers are told apart below: null when there is nothing to show,
  // a null "context" while the capture is being read, and the finished record.
  auto ready = [&](const std::string& label = "capture") {
    auto answer = shell.fx.call("capture_panel_ready", Json::object(), label);
    EXPECT_TRUE(answer.ok());
    return answer.value();
  };
  EXPECT_EQ(ready(), nullptr);  // no capture yet

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  shell::set_context_grab([&] {
    int n = ++runs;
    // Only the first run is held back; the second finds the gate open and goes straight through.
    if (n == 1) released.wait();
    return Json{{"kind", "self"}, {"appName", "Quenlow"}, {"run", n}};
  });
  ASSERT_TRUE(shell.fx.call("trigger_capture_command").ok());
  ASSERT_EQ(page.wait("capture://start", 1).size(), 1u);
  // An object with a null context, not a bare null: a page that asks now learns that a capture is
  // under way and that its context will follow.
  EXPECT_EQ(ready(), (Json{{"context", nullptr}}));  // still being read
  release.set_value();
  ASSERT_EQ(page.wait("capture://context", 1).size(), 1u);
  EXPECT_EQ(ready()["context"]["run"], 1);
  EXPECT_EQ(ready("main"), nullptr);  // only the panel's page asks

  // The next capture replaces the last one; a hidden panel shows none.
  ASSERT_TRUE(shell.fx.call("trigger_capture_command").ok());
  ASSERT_EQ(page.wait("capture://context", 2).size(), 2u);
  EXPECT_EQ(ready()["context"]["run"], 2);
  shell.fx.on_main([&] { (void)shell.fx.platform().windows().hide("capture"); });
  // The second record is still the latest, but with the panel hidden the page is told there is
  // nothing to show.
  EXPECT_EQ(ready(), nullptr);
  shell::set_context_grab(nullptr);
}

TEST(QuickCapture, BeforeItsPageIsReadyThePanelIsLoadedAndComesUpWhenItIs) {
  // Two ways for the panel to come up: its page reports ready, or it stays silent and the panel
  // appears after a delay.
  for (bool page_answers : {true, false}) {
    SCOPED_TRACE(page_answers);
    test::TempDir dir;
    Shell shell(socket_path(dir), true, true, /*panel_page_ready=*/false);
    PageEvents page(shell.fx.platform(), "capture");
    CountingGrab grab;
    grab.install();
    ASSERT_TRUE(shell.fx.call("trigger_capture_command").ok());
    ASSERT_EQ(page.wait("capture://context", 1).size(), 1u);
    // An empty task on the main thread, used to let work posted there earlier run before the log
    // is read.
    shell.fx.on_main([] {});
    // The trigger has loaded the page, yet the window stays down: the context arrived, but nobody
    // has said that the page can display it.
    EXPECT_EQ(shell.calls("window.load_page", "capture").size(), 1u);
    EXPECT_EQ(shell.fx.platform().windows().is_visible("capture"), false);
    if (page_answers) {
      auto shown = shell.fx.call("capture_panel_ready", Json::object(), "capture");
      ASSERT_TRUE(shown.ok());
      // The ready call both brings the panel up and returns the record of run 1, so a page that
      // was not listening loses nothing.
      EXPECT_EQ(shown.value()["context"]["run"], 1);
    } else {
      // A page that never answers does not keep the panel away for long.
      auto waited = std::chrono::steady_clock::now();
      // Polls every 50 ms for up to 20 s. The limit only keeps a failing test from hanging; the
      // checks below decide the result.
      while (shell.fx.platform().windows().is_visible("capture") != true &&
             std::chrono::steady_clock::now() - waited < 20s)
        std::this_thread::sleep_for(50ms);
      // Shown and focused in one step on the main thread: seen shown, it may not be focused yet.
      shell.fx.on_main([] {});
    }
    EXPECT_EQ(shell.fx.platform().windows().is_visible("capture"), true);
    EXPECT_EQ(shell.fx.platform().windows().is_focused("capture"), true);
    // Exactly one show in both cases: the ready call and the delayed fallback must not each bring
    // the panel up.
    EXPECT_EQ(shell.calls("window.show", "capture").size(), 1u);
    // Once ready, a capture shows it at once.
    ASSERT_TRUE(shell.fx.call("capture_panel_ready", Json::object(), "capture").ok());
    ASSERT_TRUE(shell.fx.call("trigger_capture_command").ok());
    shell.fx.on_main([] {});
    EXPECT_EQ(shell.calls("window.show", "capture").size(), 2u);
  }
}

TEST(QuickCapture, ThePanelPageLoadsAfterTheMainWindowsWholeListOrAfterAFewSeconds) {
  // The marks belong to the process, not to a Shell, so leftovers of another test could satisfy
  // the condition too early.
  shell::reset_startup_marks_for_tests();
  test::TempDir dir;
  Shell shell(socket_path(dir));
  shell::register_app_commands(shell.fx.host());
  auto loads = [&] { return shell.calls("window.load_page", "capture").size(); };
  EXPECT_EQ(loads(), 0u);
  ASSERT_TRUE(shell.fx.call("mark_startup", {{"name", "firstFrame"}}).ok());
  ASSERT_TRUE(shell.fx.call("mark_startup", {{"name", "listHead"}}).ok());
  // The right mark from the wrong window: the panel's own page reporting its list must not start
  // the load, as the check after the barrier shows.
  ASSERT_TRUE(shell.fx.call("mark_startup", {{"name", "listWhole"}}, "capture").ok());
  shell.fx.on_main([] {});
  EXPECT_EQ(loads(), 0u);
  // Called without a label, the fixture speaks as the main window, and this mark is the one that
  // triggers the load.
  ASSERT_TRUE(shell.fx.call("mark_startup", {{"name", "listWhole"}}).ok());
  shell.fx.on_main([] {});
  EXPECT_EQ(loads(), 1u);
  // The second half needs a process in which no mark has been set, or the load could come from the
  // marks above instead of the delay.
  shell::reset_startup_marks_for_tests();

  // A main window that paints nothing (it starts hidden) holds the panel back a few seconds.
  test::TempDir other;
  Shell hidden(socket_path(other));
  auto waited = std::chrono::steady_clock::now();
  while (hidden.calls("window.load_page", "capture").empty() &&
         std::chrono::steady_clock::now() - waited < 20s)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(hidden.calls("window.load_page", "capture").size(), 1u);
}

TEST(Setup, BuildsTheShellInOrderAndShowsMainOnlyWithoutAWorkspace) {
  for (bool no_workspace : {true, false}) {
    SCOPED_TRACE(no_workspace);
    test::TempDir dir;
    Shell shell(socket_path(dir), no_workspace);
    std::vector<std::string> calls;
    for (const auto& e : shell.fx.platform().log()) {
      std::string c = e["call"];
      // Left out because the expected sequence covers windows, menu and tray only.
      if (c == "webview.data_dir") continue;
      calls.push_back(c + (e.contains("label") ? " " + e["label"].get<std::string>() : ""));
    }
    // Without a workspace the main window shows first: the rest follows its first frame.
    std::vector<std::string> expected = {"window.create main"};
    // With no workspace, show and focus come between the creation of the two windows; with one,
    // the main window stays hidden and the panel's creation follows directly.
    if (no_workspace) expected.insert(expected.end(), {"window.show main", "window.focus main"});
    expected.insert(expected.end(), {"window.create capture", "menu.set_app_menu", "tray.create"});
    EXPECT_EQ(calls, expected);
    // Compares the complete set of properties, so adding or changing one for the panel means
    // updating this list.
    auto panel = shell.fx.platform().introspection().window_properties("capture");
    ASSERT_TRUE(panel);
    EXPECT_EQ(*panel, Json::parse(R"({"visible":false,"width":680,"height":200,"decorated":false,
      "keepAbove":true,"sticky":true,"skipTaskbar":true,"transparent":true,"accelerated":false})"));
  }
}

// Every module as start-up registers them: a switch of the workspace leaves the vault locked,
// as its key belongs to the workspace left behind.
TEST(Modules, SwitchingTheWorkspaceLocksTheVault) {
  test::TempDir data;
  ::setenv("XDG_DATA_HOME", data.str().c_str(), 1);
  // The data directory is redirected before this call, so whatever is looked up from here on finds
  // the temporary directory and not the user's own data.
  workspace::init("com.quenlow.test");
  test::HostFixture fx;
  shell::register_modules(fx.host(), shell::build_config("com.quenlow.app.dev"), {});

  // Creating the vault also leaves it unlocked, which the next check confirms; without that the
  // final check would prove nothing.
  ASSERT_TRUE(fx.call("vault_init", {{"password", "pw"}}).ok());
  ASSERT_EQ(fx.call("vault_is_unlocked").value(), true);
  test::TempDir other;
  auto switched = fx.call("switch_workspace", {{"path", other.str()}});
  ASSERT_TRUE(switched.ok()) << switched.error().dump();
  EXPECT_EQ(fx.call("vault_is_unlocked").value(), false);
  ::unsetenv("XDG_DATA_HOME");
}

TEST(Windows, BothPaintOnTheProcessorUntilAPageAsksForTheGpuForItsOwnWindow) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  shell::register_app_commands(shell.fx.host());
  auto accelerated = [&](const std::string& label) {
    Json properties;
    // Window properties are read on the main thread and copied out. A label without a window makes
    // value() fail rather than give a default.
    shell.fx.on_main(
        [&] { properties = shell.fx.platform().introspection().window_properties(label).value(); });
    return properties["accelerated"];
  };
  EXPECT_EQ(accelerated("main"), false);
  EXPECT_EQ(accelerated("capture"), false);

  // Every view that draws with WebGL asks; the first call switches, the others find it done.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(shell.fx.call("accelerate_window").ok()) << i;
  EXPECT_EQ(accelerated("main"), true);
  EXPECT_EQ(accelerated("capture"), false);
  // Three calls but one switch in the log: the repeats succeed without touching the window again.
  // The second check shows that the one switch was for "main".
  EXPECT_EQ(shell.calls("window.accelerate").size(), 1u);
  EXPECT_EQ(shell.calls("window.accelerate", "main").size(), 1u);

  // The caller's window only: the panel's page switches the panel, never the main window.
  EXPECT_TRUE(shell.fx.call("accelerate_window", Json::object(), "capture").ok());
  EXPECT_EQ(accelerated("capture"), true);
  EXPECT_EQ(shell.calls("window.accelerate").size(), 2u);
  // The label comes from the caller, so an unknown window is answered with an error that names it.
  EXPECT_EQ(shell.fx.call("accelerate_window", Json::object(), "settings").error(),
            "window not found: settings");
}

TEST(AppMenu, ModelAndActions) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  auto menu = shell.fx.platform().app_menu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title, "Quenlow");
  std::vector<std::string> items;
  // Separators are written as "---" and the others as "id: text", so one comparison covers order,
  // ids and wording.
  for (const auto& i : menu->items) items.push_back(i.separator ? "---" : i.id + ": " + i.text);
  EXPECT_EQ(items, (std::vector<std::string>{"about: About Quenlow", "---", "hide: Hide Quenlow",
                                             "---", "quit: Quit Quenlow"}));

  auto& p = shell.fx.platform();
  p.click_menu("about");
  p.click_menu("hide");
  shell.fx.on_main([] {});
  auto about = shell.calls("app.about");
  ASSERT_EQ(about.size(), 1u);
  EXPECT_EQ(about[0]["name"], "Quenlow");
  // Spelled out in full, so it has to change together with the version the application reports.
  EXPECT_EQ(about[0]["version"], "0.1.535");
  EXPECT_EQ(p.windows().is_visible("main"), false);
  EXPECT_EQ(p.windows().is_visible("capture"), false);
  // Both windows are told to hide, although the panel was down already: hiding is not limited to
  // visible windows.
  EXPECT_EQ(shell.calls("window.hide").size(), 2u);
}

TEST(Tray, ItemsImagesAndClicks) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  PageEvents page(shell.fx.platform(), "capture");
  CountingGrab grab;
  grab.install();
  auto& p = shell.fx.platform();

  auto tray = p.tray_spec();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->id, "corvel-tray");
  std::vector<std::string> items;
  for (const auto& i : tray->items) items.push_back(i.id + ": " + i.text);
  EXPECT_EQ(items, (std::vector<std::string>{"capture: Capture", "show_window: Show Window",
                                             "quit: Quit"}));

  // A development build shows the outlined image, production the filled one: both 36 by 36,
  // 8-bit RGBA.
  EXPECT_EQ(tray->png, shell::tray_image(true));
  EXPECT_NE(shell::tray_image(true), shell::tray_image(false));
  for (bool dev : {true, false}) {
    std::string png = shell::tray_image(dev);
    ASSERT_TRUE(shell::is_png(png)) << dev;
    // Reads four bytes, highest first, so 00 00 00 24 in hex gives 36. The casts matter where char
    // is signed: a byte of 0x80 or more would otherwise spread its sign over the higher bits.
    auto be32 = [&](std::size_t at) {
      return (static_cast<unsigned char>(png[at]) << 24) |
             (static_cast<unsigned char>(png[at + 1]) << 16) |
             (static_cast<unsigned char>(png[at + 2]) << 8) |
             static_cast<unsigned char>(png[at + 3]);
    };
    // A PNG begins with 8 signature bytes, then 4 of chunk length and 4 of chunk type, so the
    // header's width starts at 16 and its height at 20.
    EXPECT_EQ(be32(16), 36);
    EXPECT_EQ(be32(20), 36);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // colour type: RGBA
  }
  EXPECT_FALSE(shell::is_png("GIF89a..."));

  p.click_tray("show_window");
  // An unknown id is ignored; the single run counted below shows that it did not start a capture.
  p.click_tray("no_such_item");
  p.click_tray("capture");
  ASSERT_EQ(page.wait("capture://context", 1).size(), 1u);
  EXPECT_EQ(p.windows().is_visible("main"), true);
  EXPECT_EQ(grab.runs.load(), 1);

  // "Quit" ends the application with status 0 while the main window is hidden.
  shell.fx.on_main([&] { (void)p.windows().hide("main"); });
  p.click_tray("quit");
  // The exit is recorded some time after the click, so the log is polled for up to 200 times 10
  // ms, about 2 s.
  for (int i = 0; i < 200 && shell.calls("process.exit").empty(); ++i)
    std::this_thread::sleep_for(10ms);
  auto exits = shell.calls("process.exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["status"], 0);
}

TEST(Tray, CaptureItemShowsTheShortcut) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  struct Case {
    Json args;
    const char* text;
  };
  // Missing, null and blank keys all give the plain text, and blank includes the em space U+2003.
  // Otherwise the keys are trimmed and put in brackets after two spaces: "  Ctrl+K \n" would give
  // "Capture  (Ctrl+K)".
  for (const auto& c :
       std::vector<Case>{{Json::object(), "Capture"},
                         {{{"keys", nullptr}}, "Capture"},
                         {{{"keys", "   "}}, "Capture"},
                         {{{"keys", "\u2003\t"}}, "Capture"},
                         {{{"keys", "  \u2303\u21e7Space \n"}}, "Capture  (\u2303\u21e7Space)"},
                         {{{"keys", "Ctrl+Shift+K"}}, "Capture  (Ctrl+Shift+K)"}}) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(shell.fx.call("set_capture_menu_shortcut", c.args).value(), nullptr);
    // Index 0 is the capture item; the call changes its text in the tray already there.
    EXPECT_EQ(shell.fx.platform().tray_spec()->items[0].text, c.text);
  }
  auto bad = shell.fx.call("set_capture_menu_shortcut", {{"keys", 5}});
  EXPECT_EQ(
      bad.error(),
      "invalid args `keys` for command `set_capture_menu_shortcut`: invalid type: integer `5`, "
      "expected a string");

  // Without a tray the platform's error text is the answer.
  test::HostFixture bare;
  shell::register_menu_commands(bare.host());
  EXPECT_EQ(bare.call("set_capture_menu_shortcut", {{"keys", "K"}}).error(), "no tray icon");
}

TEST(ControlSocket, MessagesThatTriggerACapture) {
  // "capture" is 7 bytes and 7 + 57 = 64, so the text after the blanks starts just past the limit
  // and is not looked at. In the counterpart with 50 blanks the "x" is byte 58, still inside, and
  // spoils the message.
  std::string blanks57(57, ' ');
  struct Case {
    // A std::string and not a C string, because one case holds a zero byte, which must count as
    // part of the message and make it fail.
    std::string bytes;
    bool capture;
  };
  for (const auto& c :
       std::vector<Case>{{"capture", true},
                         {"capture\n", true},
                         {" \t capture \r\n", true},
                         {"capture\xC2\xA0", true},  // a no-break space is white space
                         {"Capture", false},
                         {"CAPTURE", false},
                         {"cap", false},
                         {"capturex", false},
                         {"capture now", false},
                         {"", false},
                         {"capture\xFF", false},
                         {std::string("capture\0", 8), false},
                         // Only the first 64 bytes count.
                         {"capture" + blanks57 + "and more after the limit", true},
                         {"capture" + std::string(50, ' ') + "x", false}}) {
    // One case is not valid UTF-8, so the bytes go through lossy_utf8 before they are dumped as
    // JSON for the failure text.
    EXPECT_EQ(shell::is_capture_message(c.bytes), c.capture)
        << Json(text::lossy_utf8(c.bytes)).dump();
  }
}

TEST(ControlSocket, ServesOwnUserClientsOneAtATimeThroughAFlood) {
  test::TempDir dir;
  std::string path = socket_path(dir);
  // A plain file already lies at the path; start-up has to replace it with the socket, as the stat
  // below confirms.
  test::write_file(path, "a leftover of an earlier run");
  Shell shell(path);
  PageEvents page(shell.fx.platform(), "capture");
  CountingGrab grab;
  grab.install();

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Read and write for the owner and nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A client that connects and says nothing holds the socket only briefly.
  std::thread silent([&] { send_to(path, "", 1500ms); });
  // Gives the silent client time to connect first, so that the flood has to get past it.
  std::this_thread::sleep_for(100ms);

  // Four threads of ten rounds each make 40 captures. Each round also sends one message that must
  // be refused and one empty connection, 120 connections in all.
  constexpr int kCaptures = 40;
  std::vector<std::thread> clients;
  std::atomic<int> sent{0};
  for (int t = 0; t < 4; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; i < kCaptures / 4; ++i) {
        sent += send_to(path, i % 2 ? "capture\n" : "capture");
        send_to(path, t % 2 ? "Capture" : "please capture");
        send_to(path, "");  // connects and goes
      }
    });
  for (auto& c : clients) c.join();
  // Shows that all 40 clients could connect and write in full, so a missing capture below would
  // lie on the receiving side.
  EXPECT_EQ(sent.load(), kCaptures);
  EXPECT_EQ(page.wait("capture://context", kCaptures, 60s).size(),
            static_cast<std::size_t>(kCaptures));
  // The wait above ends at the fortieth context; the pause gives a surplus capture time to show up
  // before the runs are counted.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(grab.runs.load(), kCaptures);
  for (const auto& call : {"window.center", "window.show", "window.focus"}) {
    auto made = shell.calls(call, "capture");
    EXPECT_EQ(made.size(), static_cast<std::size_t>(kCaptures)) << call;
    // The requests arrive through the socket, yet the window calls have to be made on the main
    // thread.
    for (const auto& e : made) EXPECT_EQ(e["thread"], "main") << call;
  }
  // Only EXPECT is used between starting this thread and joining it: an ASSERT that returned early
  // would destroy a joinable thread, which ends the process.
  silent.join();
}

TEST(ControlSocket, ALaterInstanceTakesThePathOver) {
  test::TempDir dir;
  std::string path = socket_path(dir);
  Shell first(path);
  // Binds the same path while the first instance is still running; from here on new clients reach
  // this one.
  Shell second(path);
  PageEvents first_page(first.fx.platform(), "capture");
  PageEvents second_page(second.fx.platform(), "capture");
  ASSERT_TRUE(send_to(path, "capture"));
  EXPECT_EQ(second_page.wait("capture://context", 1).size(), 1u);
  // An absence cannot be waited for, so the first instance gets some time in which a wrongly
  // delivered start would arrive.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(first_page.count("capture://start"), 0u);
}

TEST(ControlSocket, BindFailureIsLoggedAndSetupGoesOn) {
  test::TempDir dir;
  // The directory "missing" is not created, so bind fails with "No such file or directory".
  std::string path = (dir / "missing" / "control.sock").string();
  testing::internal::CaptureStderr();
  {
    Shell shell(path);
    // The tray is created even though the socket failed, so the rest of the shell stays usable.
    EXPECT_EQ(shell.calls("tray.create").size(), 1u);
  }
  // Read after the inner scope has ended, so the text covers the Shell's whole life, teardown
  // included.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ipc] failed to bind " + path + ": No such file or directory"),
            std::string::npos)
      << err;
}

TEST(DeepLinks, WhichPayloadsAskForACapture) {
  struct Case {
    const char* payload;
    bool capture;
  };
  for (const auto& c :
       std::vector<Case>{{R"(["quenlow://capture"])", true},
                         {R"(["quenlow://other", "quenlow://capture?from=launcher"])", true},
                         {R"(["quenlow://capture", "quenlow://capture"])", true},
                         {R"(["quenlow://capture/some/path#part"])", true},
                         {R"(["https://capture/"])", true},
                         {R"(["quenlow://other"])", false},
                         {R"(["quenlow://CAPTURE"])", false},
                         {R"(["quenlow://captured"])", false},
                         {R"(["quenlow:capture"])", false},
                         {R"(["quenlow:///capture"])", false},
                         {R"(["mailto:someone@example.org"])", false},
                         {R"([])", false},
                         // Not a list of URLs: the whole event is ignored.
                         {R"(["capture", "quenlow://capture"])", false},
                         {R"(["quenlow://capture", 7])", false},
                         {R"("quenlow://capture")", false},
                         {R"({"url": "quenlow://capture"})", false},
                         {R"(null)", false}}) {
    EXPECT_EQ(shell::deep_link_wants_capture(Json::parse(c.payload)), c.capture) << c.payload;
  }
}

TEST(DeepLinks, OneCapturePerEventFromTheSystemsOpenRequests) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  PageEvents capture_page(shell.fx.platform(), "capture");
  PageEvents main_page(shell.fx.platform(), "main");
  CountingGrab grab;
  grab.install();

  EXPECT_EQ(shell.fx.call("plugin:deep-link|get_current").value(), nullptr);
  // Two capture links in one event: one capture. Addresses of other schemes are not ours.
  shell.fx.platform().simulate_open_urls(
      {"quenlow://capture?from=launcher", "https://example.org/", "quenlow://capture"});
  // Holds no link of the registered scheme, so no event goes out for it and the current links stay
  // as they were.
  shell.fx.platform().simulate_open_urls({"https://capture/"});
  ASSERT_EQ(capture_page.wait("capture://context", 1).size(), 1u);
  auto links = main_page.wait("deep-link://new-url", 1);
  ASSERT_EQ(links.size(), 1u);
  // The foreign address is filtered out, while order and duplicates are kept.
  EXPECT_EQ(links[0], Json::parse(R"(["quenlow://capture?from=launcher","quenlow://capture"])"));
  EXPECT_EQ(shell.fx.call("plugin:deep-link|get_current").value(), links[0]);

  // The event as another part of the host emits it: a link to elsewhere does nothing.
  shell.fx.host().emit("deep-link://new-url", Json::parse(R"(["quenlow://settings"])"));
  shell.fx.host().emit("deep-link://new-url",
                       Json::parse(R"(["quenlow://other","quenlow://capture"])"));
  // Of the two events just emitted only the second names the capture host, which brings the total
  // to two.
  EXPECT_EQ(capture_page.wait("capture://context", 2).size(), 2u);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(grab.runs.load(), 2);
  // One event from the open requests and two from the host. The request with only a foreign
  // address added none.
  EXPECT_EQ(main_page.count("deep-link://new-url"), 3u);
}

TEST(Notifications, PostedInOrderAndClicksReachEveryWindow) {
  test::TempDir dir;
  Shell shell(socket_path(dir));
  auto& p = shell.fx.platform();
  PageEvents main_page(p, "main");
  PageEvents capture_page(p, "capture");

  EXPECT_EQ(shell.fx.call("plugin:notification|is_permission_granted").value(), true);
  // Empty texts are accepted and posted like others, as the first recorded notification shows.
  EXPECT_EQ(shell.fx.call("send_app_notification", {{"title", ""}, {"body", ""}}).value(), nullptr);
  EXPECT_EQ(shell.fx
                .call("send_app_notification",
                      {{"title", "Draft from Claude"}, {"body", "Notes - 2 memos, 1 link"}})
                .value(),
            nullptr);
  auto shown = shell.calls("notification.show");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["title"], "");
  EXPECT_EQ(shown[1]["title"], "Draft from Claude");
  EXPECT_EQ(shown[1]["body"], "Notes - 2 memos, 1 link");
  // Both arguments are required: leaving out the body is an error, while an empty one is not.
  EXPECT_EQ(shell.fx.call("send_app_notification", {{"title", "x"}}).error(),
            "invalid args `body` for command `send_app_notification`: command "
            "send_app_notification missing required "
            "key body");

  // A click while the main window is hidden reaches both pages.
  shell.fx.on_main([&] { (void)p.windows().hide("main"); });
  p.simulate_notification_click();
  EXPECT_EQ(main_page.wait("notification://clicked", 1), std::vector<Json>{nullptr});
  EXPECT_EQ(capture_page.wait("notification://clicked", 1), std::vector<Json>{nullptr});

  // No notification server: nothing is shown, the command still answers null.
  p.set_notification_server(false);
  EXPECT_EQ(shell.fx.call("plugin:notification|is_permission_granted").value(), false);
  EXPECT_EQ(shell.fx.call("plugin:notification|request_permission").value(), "denied");
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      shell.fx.call("send_app_notification", {{"title", "secret title"}, {"body", "b"}}).value(),
      nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[notifications] could not post a notification: no notification server"),
            std::string::npos);
  // The log says why posting failed but must not repeat the notification's text, which may be
  // private.
  EXPECT_EQ(err.find("secret title"), std::string::npos);
}

TEST(Notifications, ClickDelegateOnlyFromTheMainThread) {
  test::HostFixture fx;
  testing::internal::CaptureStderr();
  // Called directly on the test's thread instead of through on_main, which is the misuse being
  // tested: it is reported on stderr.
  shell::install_click_delegate(fx.host());
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "[notifications] install_click_delegate called off the main thread"),
            std::string::npos);
}
