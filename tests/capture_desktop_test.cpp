// Captures of real applications on a desktop of the test's own (tests/with_desktop.sh): a real
// Chromium with a debugging port showing a loopback page, a player on the session bus, and an
// application with a selection and a PDF open, each brought to the front with xdotool.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "automation/x11.h"
#include "capture/context.h"
#include "capture/runner.h"
#include "support/fake_http.h"
#include "support/pdf_fixture.h"
#include "support/testing.h"

// Last: Xlib's macros (None, Status, Bool) would otherwise reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Handed to posix_spawn by Child, so that the started programs get this process's environment,
// DISPLAY included.
extern char** environ;

using namespace std::chrono_literals;
using quenlow::Json;
namespace capture = quenlow::capture;
namespace x11 = quenlow::automation::x11;

namespace {

// A program started for the test, ended (by its own id) when the test is done. Its standard
// input is a pipe the test can write commands to.
class Child {
 public:
  // A failed spawn does not throw: pid_ stays -1 and the test notices when bring_to_front finds no
  // window. The list is taken by value because posix_spawn wants writable char pointers.
  explicit Child(std::vector<std::string> argv) {
    int in[2];
    // Both ends close on exec, while the copy made on descriptor 0 stays open in the child.
    // Without the flag, a program started later would inherit this write end, and closing it here
    // would no longer give the first child its end of input.
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    // Only standard output is dropped; messages on standard error still reach the test's log.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    // The path is not looked up in PATH, so argv[0] has to name the file itself, as the /usr/bin
    // paths in this file do.
    if (posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The child now holds the only read end of its input; this process keeps just the end it
    // writes to.
    close(in[0]);
    input_ = in[1];
  }
  // The input is closed first, then the program is asked to end and waited for. The wait reaps it,
  // so neither a zombie nor its process is left when the next test looks for a front window.
  ~Child() {
    close(input_);
    // kill with -1 would signal every process the user may signal, so a child that never started
    // must be passed over here.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st;
      waitpid(pid_, &st, 0);
    }
  }
  // Nothing is added to the text, so a command needs its own newline. The "!" is there because GCC
  // still warns about an ignored write result behind a plain cast to void.
  void send(const std::string& line) { (void)!write(input_, line.data(), line.size()); }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// A failure and a program that printed nothing both come back as "", so callers can only act on
// the text they get.
std::string run(const std::vector<std::string>& argv, std::chrono::seconds limit = 30s) {
  // The program's path doubles as the name that run_program uses in its error texts; the remaining
  // elements are its arguments.
  capture::Program p{argv[0], {argv.begin() + 1, argv.end()}, argv[0]};
  auto r = capture::run_program(p, "", limit);
  return r.ok() ? r.value() : "";
}

// Waits for a visible window of that class, brings it to the front, and answers its id.
unsigned long bring_to_front(const std::string& wm_class) {
  // The time limit is looked at only between rounds, so a round that has begun is finished first.
  // When it passes without success the answer is 0, which is no valid window id.
  const auto until = std::chrono::steady_clock::now() + 45s;
  while (std::chrono::steady_clock::now() < until) {
    // The search prints one id per line. Before the window exists the text is empty, the loop
    // below does nothing and the search is repeated a quarter of a second later.
    std::string ids =
        run({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", wm_class}, 10s);
    for (std::size_t at = 0; at < ids.size();) {
      auto nl = ids.find('\n', at);
      // For "123\n456\n" the first pass takes characters 0 to 2 and moves on to 4. On a last line
      // without a newline the length is huge and substr stops at the end of the text. Anything
      // that is not a number converts to 0 and is skipped.
      unsigned long id = std::strtoul(ids.substr(at, nl - at).c_str(), nullptr, 10);
      at = nl == std::string::npos ? ids.size() : nl + 1;
      if (!id) continue;
      run({"/usr/bin/xdotool", "windowactivate", std::to_string(id)}, 10s);
      // Activation is only a request to the window manager, so the active window is polled for up
      // to 20 x 100 ms before the next id is tried. One class can match several windows, and not
      // each of them need take the focus.
      for (int i = 0; i < 20; ++i) {
        auto w = x11::active_window();
        if (w && w->id == id) return id;
        std::this_thread::sleep_for(100ms);
      }
    }
    std::this_thread::sleep_for(250ms);
  }
  return 0;
}

// Each caller passes a fresh profile directory. With a profile already in use, Chromium would hand
// the address to the running browser and exit, and the test would lose its own process.
std::vector<std::string> chromium(const std::string& profile, const std::string& url,
                                  bool with_port) {
  std::vector<std::string> argv = {"/usr/bin/chromium",
                                   "--no-sandbox",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--password-store=basic",
                                   "--window-size=900,700",
                                   "--user-data-dir=" + profile};
  // Port 0 lets the browser pick a free port, so runs cannot collide on a fixed one and the
  // capture has to find out the real number itself.
  if (with_port) argv.push_back("--remote-debugging-port=0");
  argv.push_back(url);
  return argv;
}

// The interpreter is the program and the script its first argument; what the caller gives follows,
// with a document path as a bare argument at the end.
std::vector<std::string> fake_app(std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   QUENLOW_SOURCE_DIR "/tests/support/fake_desktop_app.py"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Without a display each test is skipped, not failed: GTEST_SKIP returns from SetUp and the test
// body does not run. With one, captures are pointed at the quenlow-automation program from the
// build directory.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs tests/with_desktop.sh";
    setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/quenlow-automation", 1);
  }
};

// The title tells the test when the page has loaded, and the heading, which differs from it,
// proves that the body was read and not just the window title.
const char* kPage = R"(<!doctype html><html><head><title>Capture Fixture</title>
<meta name="description" content="A page served on loopback for the capture test."></head>
<body><article><h1>Hello capture</h1><p>The first paragraph of the fixture page, long enough to be read as its body text by the page reader.</p></article></body></html>)";

}  // namespace

TEST_F(Desktop, ReadsTheFrontChromiumTabThroughItsDebuggingPort) {
  quenlow::test::FakeServer server;
  server.routes().Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, "text/html");
  });
  server.start();
  const std::string url = server.base() + "/page.html";
  quenlow::test::TempDir profile;
  // Declared after the profile, so it is destroyed first: the browser has ended before its
  // directory is removed.
  Child browser(chromium(profile.str(), url, true));
  ASSERT_NE(bring_to_front("chromium"), 0u);

  Json got;
  // The tab's title reaches the window once the page has loaded.
  for (int i = 0; i < 40; ++i) {
    // Each round is a full capture, repeated up to 40 times with 250 ms between. If the title
    // never arrives, the last record goes on to the expectations below and shows what was seen
    // instead.
    got = capture::grab_context();
    if (got.value("title", Json()).is_string() && got["title"] == "Capture Fixture") break;
    std::this_thread::sleep_for(250ms);
  }
  std::fprintf(stderr, "chromium capture: %s\n", got.dump().c_str());
  EXPECT_EQ(got["kind"], "browser-tab");
  EXPECT_EQ(got["appName"], "Chromium");
  EXPECT_EQ(got["url"], url);
  EXPECT_EQ(got["title"], "Capture Fixture");
  ASSERT_TRUE(got["extraction"].is_object());
  // A loopback address belongs to no site with an extractor of its own, so the generic one has to
  // answer.
  EXPECT_EQ(got["extraction"]["kind"], "generic") << got["extraction"].dump();
  EXPECT_TRUE(got["extraction"]["warnings"].is_array());
  EXPECT_NE(got["extraction"].dump().find("Hello capture"), std::string::npos);
}

TEST_F(Desktop, TellsHowToStartABrowserWithoutADebuggingPort) {
  quenlow::test::TempDir profile;
  // A data: address needs no server, and the missing port is the only thing that sets this start
  // apart from the test above.
  Child browser(chromium(profile.str(), "data:text/html,<title>No port</title>", false));
  ASSERT_NE(bring_to_front("chromium"), 0u);
  Json got;
  for (int i = 0; i < 40; ++i) {
    got = capture::grab_context();
    if (got.value("title", Json()) == "No port") break;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(got["kind"], "browser-tab");
  // Without a port the address cannot be known, yet the title still can, because the window itself
  // shows it.
  EXPECT_EQ(got["url"], nullptr);
  EXPECT_EQ(got["title"], "No port");
  EXPECT_EQ(got["extraction"]["kind"], "failed");
  EXPECT_EQ(got["extraction"]["reason"],
            "Chromium has no debugging port open. Quit it and start it again with "
            "--remote-debugging-port=9222, "
            "then capture again.");
}

TEST_F(Desktop, ReadsThePlayerThatWasInFrontWhenTheCaptureWasAskedFor) {
  Child player(fake_app({"--wm-class", "Spotify", "--title", "Spotify Premium", "--mpris",
                         "spotify", "--status", "Paused"}));
  auto player_window = bring_to_front("Spotify");
  ASSERT_NE(player_window, 0u);
  // Taken while the player still has the focus; a capture without this record would look at the
  // panel opened next.
  auto recorded = capture::active_window();
  ASSERT_TRUE(recorded);
  // Another window takes the focus (as the capture panel does) before the script runs.
  Child other(fake_app({"--wm-class", "Panel", "--title", "Quick capture"}));
  ASSERT_NE(bring_to_front("Panel"), 0u);

  capture::GrabOptions options;
  // Stands in for the active window, so the capture reports on the player although the panel is in
  // front by now.
  options.front = recorded;
  Json got = capture::grab_context(options);
  EXPECT_EQ(got["kind"], "now-playing") << got.dump();
  EXPECT_EQ(got["appName"], "Spotify");
  EXPECT_EQ(got["source"], "spotify");
  EXPECT_EQ(got["playerState"], "paused");
  // The whole object is compared, null members included, so a member that is added, dropped or
  // renamed fails here.
  EXPECT_EQ(got["track"], Json::parse(R"({"name":"Never Gonna Give You Up","artist":"Rick Astley",
    "album":"Whenever You Need Somebody","albumArtist":"Rick Astley",
    "url":"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC","artworkUrl":"https://i.scdn.co/image/cover",
    "durationMs":215000,"trackNumber":1,"popularity":null,"genre":null,"releaseYear":null,"composer":null,
    "trackId":"/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC"})"));

  // Stopped, the player is an application like any other.
  player.send("status Stopped\n");
  // The command travels through the child's input pipe, which gives no sign that it has been
  // handled, hence the pause. The options still name the player's window, so the second capture
  // looks at the same program.
  std::this_thread::sleep_for(300ms);
  Json stopped = capture::grab_context(options);
  EXPECT_EQ(stopped["kind"], "app") << stopped.dump();
  EXPECT_EQ(stopped["appName"], "Spotify");
  EXPECT_EQ(stopped["bundleId"], "com.spotify.client");
}

TEST_F(Desktop, ReadsAnyOtherApplicationWithItsSelectionAndPdfDocument) {
  quenlow::test::TempDir dir;
  const auto pdf = (dir / "report.pdf").string();
  quenlow::test::write_file(pdf, quenlow::test::make_pdf({"Quarterly figures"}));
  // The script gets the selection by option and the document as its last argument. The title
  // equals the file's name, which is what lets the capture name that document.
  Child viewer(
      fake_app({"--wm-class", "Evince", "--title", "report.pdf", "--select", "picked words", pdf}));
  ASSERT_NE(bring_to_front("Evince"), 0u);
  Json got = capture::grab_context();
  EXPECT_EQ(got["kind"], "app") << got.dump();
  EXPECT_EQ(got["appName"], "Evince");
  EXPECT_EQ(got["windowTitle"], "report.pdf");
  EXPECT_EQ(got["selectedText"], "picked words");
  EXPECT_EQ(got["document"], Json({{"name", "report.pdf"}, {"path", pdf}}));
  EXPECT_EQ(got["pdfText"], "Quarterly figures");
  // The path is that of the running executable, here the interpreter behind the script, and not
  // something derived from the window class.
  EXPECT_TRUE(got["bundlePath"].is_string() &&
              got["bundlePath"].get<std::string>().find("python") != std::string::npos);
}

TEST_F(Desktop, SaysPlainlyThatAWaylandSessionHidesTheFrontApplication) {
  // Copied into a string because the pointer from getenv may no longer hold once the variable is
  // removed.
  std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  Json got = capture::grab_context();
  // Put back before the expectations, so that later tests in this process find their X display
  // again whatever the outcome here.
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(got["kind"], "error");
  EXPECT_TRUE(
      got.value("message", "").starts_with("Quenlow can't see which application is in front"))
      << got.dump();
}

TEST_F(Desktop, TakesTheSelectionOnlyFromTheProgramInFront) {
  // A terminal holds a highlighted password; a PDF viewer is brought to the front.
  Child terminal(fake_app({"--wm-class", "XTerm", "--title", "bash", "--select", "hunter2"}));
  // The terminal stays alive and keeps its selection while the viewer comes to the front;
  // otherwise a null selection below would prove nothing.
  ASSERT_NE(bring_to_front("XTerm"), 0u);
  quenlow::test::TempDir dir;
  const auto pdf = (dir / "report.pdf").string();
  quenlow::test::write_file(pdf, quenlow::test::make_pdf({"Quarterly figures"}));
  Child viewer(fake_app({"--wm-class", "Evince", "--title", "report.pdf", pdf}));
  ASSERT_NE(bring_to_front("Evince"), 0u);
  Json got = capture::grab_context();
  EXPECT_EQ(got["kind"], "app") << got.dump();
  EXPECT_EQ(got["selectedText"], nullptr);
  // The text comes from the viewer's document, which shows that the capture read the right program
  // and left out only the foreign selection.
  EXPECT_EQ(got["pdfText"], "Quarterly figures");
}

TEST_F(Desktop, NamesTheDocumentTheWindowShowsNotTheOneItWasStartedWith) {
  // A single-instance viewer started with one file and then handed another shows the other.
  quenlow::test::TempDir dir;
  const auto first = (dir / "notes.pdf").string();
  quenlow::test::write_file(first, quenlow::test::make_pdf({"Not this one"}));
  // The argument names notes.pdf while the title names other.pdf, so the only path the capture
  // could find does not match what the window shows.
  Child viewer(fake_app({"--wm-class", "Evince", "--title", "other.pdf — Document Viewer", first}));
  ASSERT_NE(bring_to_front("Evince"), 0u);
  Json got = capture::grab_context();
  EXPECT_EQ(got["kind"], "app") << got.dump();
  EXPECT_EQ(got["windowTitle"], "other.pdf — Document Viewer");
  EXPECT_EQ(got["document"], nullptr);
  // With no document there is nothing to read, and the member is left out altogether instead of
  // being null.
  EXPECT_FALSE(got.contains("pdfText"));
}

TEST_F(Desktop, ChromiumTabTitlesArriveAsWritten) {
  // Holds the characters that HTML writes as entities (& ' " < >) and a dash outside ASCII, so
  // both a missed and a repeated decoding would change it.
  const std::string title = "Q&A: Trains & Planes — it's \"fast\" <really>";
  quenlow::test::FakeServer server;
  server.routes().Get("/qa.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><meta charset=utf-8><title>Q&amp;A: Trains &amp; Planes — it&#39;s "
        "&quot;fast&quot; "
        "&lt;really&gt;</title><p>Answers.</p>",
        "text/html; charset=utf-8");
  });
  server.start();
  quenlow::test::TempDir profile;
  Child browser(chromium(profile.str(), server.base() + "/qa.html", true));
  ASSERT_NE(bring_to_front("chromium"), 0u);
  Json got;
  for (int i = 0; i < 40; ++i) {
    got = capture::grab_context();
    if (got.value("title", Json()) == title) break;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(got["title"], title) << got.dump();
  // The address is known only if the window's title was matched to the right tab, so this also
  // checks the matching and not just the text.
  EXPECT_EQ(got["url"], server.base() + "/qa.html");
  EXPECT_EQ(got["extraction"]["kind"], "generic") << got["extraction"].dump();
}

TEST_F(Desktop, ABrowserThatDoesNotAnswerStillGivesItsTab) {
  // A debugging port that takes connections and never answers them.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which makes bind choose a free one; getsockname below reads back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nothing ever calls accept. The kernel completes connections into the queue on its own, so a
  // client connects and then waits for an answer that does not come.
  ASSERT_EQ(listen(listener, 16), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  Child browser(fake_app({"--wm-class", "Chromium", "--title", "Slow page - Chromium",
                          "--remote-debugging-port=" + port}));
  ASSERT_NE(bring_to_front("Chromium"), 0u);
  Json got = capture::grab_context();
  // Closed only after the capture, because a closed port would refuse connections at once and the
  // time limit would not be reached.
  close(listener);
  EXPECT_EQ(got["kind"], "browser-tab") << got.dump();
  EXPECT_EQ(got["appName"], "Chromium");
  EXPECT_EQ(got["title"], "Slow page");
  EXPECT_EQ(got["url"], nullptr);
  EXPECT_EQ(got["extraction"]["kind"], "failed");
  EXPECT_EQ(got["extraction"]["reason"],
            "Chromium did not answer in time, so the page could not be read. Capture again in a "
            "moment; if it "
            "keeps happening, restart Chromium.");
}

TEST_F(Desktop, ReadsAnyOtherMusicPlayerInFront) {
  Child player(fake_app({"--wm-class", "Rhythmbox", "--title", "Rhythmbox", "--mpris", "rhythmbox",
                         "--identity", "Rhythmbox"}));
  ASSERT_NE(bring_to_front("Rhythmbox"), 0u);
  Json got = capture::grab_context();
  EXPECT_EQ(got["kind"], "now-playing") << got.dump();
  EXPECT_EQ(got["appName"], "Rhythmbox");
  // Rhythmbox is reported under this source as well; the appName is what tells the players apart.
  EXPECT_EQ(got["source"], "apple-music");
  EXPECT_EQ(got["playerState"], "playing");
  EXPECT_EQ(got["track"]["name"], "Never Gonna Give You Up");
  EXPECT_EQ(got["track"]["url"], nullptr);
  EXPECT_EQ(got["track"]["durationMs"], 215000);

  // The player plays on behind another program: that program is what gets captured.
  Child editor(fake_app({"--wm-class", "Gedit", "--title", "Untitled - Text Editor"}));
  ASSERT_NE(bring_to_front("Gedit"), 0u);
  // The player still runs and still says it is playing, so only the window in front can decide the
  // kind of this record.
  Json behind = capture::grab_context();
  EXPECT_EQ(behind["kind"], "app") << behind.dump();
  EXPECT_EQ(behind["appName"], "Gedit");
}

// Window titles as the X server holds them, read back through the capture's X layer.
TEST(X11Titles, ConvertsLegacyTextPropertiesToUtf8) {
  // This test does not use the Desktop fixture, so it makes its own check for a display.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* encoding;
    std::string bytes, want;
  };
  // In compound text, ESC % G switches to UTF-8 and ESC % @ switches back, so the three bytes
  // between them are one dash. STRING is Latin-1, where E9 is é and E8 is è. UTF8_STRING has to
  // pass unchanged.
  const Case cases[] = {
      {"COMPOUND_TEXT", "bash \x1b%G\xe2\x80\x94\x1b%@ ~/projects", "bash — ~/projects"},
      {"STRING", "Caf\xe9 cr\xe8me", "Café crème"},
      {"UTF8_STRING", "Zoë — notes", "Zoë — notes"},
  };
  for (const auto& c : cases) {
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    // The property's type names the encoding and 8 says that the value is a row of bytes. The
    // window is never shown; its properties can be read all the same.
    XChangeProperty(d, w, XA_WM_NAME, XInternAtom(d, c.encoding, False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(c.bytes.data()),
                    static_cast<int>(c.bytes.size()));
    // Requests wait in this connection's buffer. The property has to be on the server before
    // describe, which is given only the window's id, asks for it.
    XSync(d, False);
    auto got = x11::describe(w);
    ASSERT_TRUE(got) << c.encoding;
    EXPECT_EQ(got->title, c.want) << c.encoding;
    XDestroyWindow(d, w);
  }
  XCloseDisplay(d);
}

TEST_F(Desktop, APageThatHangsStillGivesItsTabWithinTheLimit) {
  // The browser answers its page list, but the page's own thread never comes back.
  quenlow::test::FakeServer server;
  server.routes().Get("/spin.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><title>Spinning</title><script>setTimeout(() => { for (;;) {} }, "
        "1500)</script>",
        "text/html");
  });
  server.start();
  quenlow::test::TempDir profile;
  Child browser(chromium(profile.str(), server.base() + "/spin.html", true));
  ASSERT_NE(bring_to_front("chromium"), 0u);
  // Watches the window title instead of capturing, so nothing is asked of the page before its
  // thread hangs.
  for (int i = 0; i < 40; ++i) {
    auto w = x11::active_window();
    if (w && w->title.starts_with("Spinning")) break;
    std::this_thread::sleep_for(250ms);
  }
  // Longer than the page's 1500 ms timer, so the endless loop is running by the time of the
  // capture even if the title was seen at once.
  std::this_thread::sleep_for(2s);
  Json got = capture::grab_context();
  EXPECT_EQ(got["kind"], "browser-tab") << got.dump();
  EXPECT_EQ(got["title"], "Spinning");
  // Unlike the browser that never answers at all, this one did list its pages, so the address is
  // known and only the page's content is missing.
  EXPECT_EQ(got["url"], server.base() + "/spin.html");
  EXPECT_EQ(got["extraction"]["reason"],
            "Chromium did not answer in time, so the page could not be read. Capture again in a "
            "moment; if it "
            "keeps happening, restart Chromium.");
}
