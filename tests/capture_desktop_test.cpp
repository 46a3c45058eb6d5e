// Captures of real applications on a desktop of the test's own (tests/with_desktop.sh): a real
// Chromium with a debugging port showing a loopback page, a player on the session bus, and an
// application with a selection and a PDF open, each brought to the front with xdotool.
#include <gtest/gtest.h>
#include <signal.h>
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
  explicit Child(std::vector<std::string> argv) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    input_ = in[1];
  }
  ~Child() {
    close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st;
      waitpid(pid_, &st, 0);
    }
  }
  void send(const std::string& line) { (void)!write(input_, line.data(), line.size()); }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

std::string run(const std::vector<std::string>& argv, std::chrono::seconds limit = 30s) {
  capture::Program p{argv[0], {argv.begin() + 1, argv.end()}, argv[0]};
  auto r = capture::run_program(p, "", limit);
  return r.ok() ? r.value() : "";
}

// Waits for a visible window of that class, brings it to the front, and answers its id.
unsigned long bring_to_front(const std::string& wm_class) {
  const auto until = std::chrono::steady_clock::now() + 45s;
  while (std::chrono::steady_clock::now() < until) {
    std::string ids = run({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", wm_class}, 10s);
    for (std::size_t at = 0; at < ids.size();) {
      auto nl = ids.find('\n', at);
      unsigned long id = std::strtoul(ids.substr(at, nl - at).c_str(), nullptr, 10);
      at = nl == std::string::npos ? ids.size() : nl + 1;
      if (!id) continue;
      run({"/usr/bin/xdotool", "windowactivate", std::to_string(id)}, 10s);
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

std::vector<std::string> chromium(const std::string& profile, const std::string& url, bool with_port) {
  std::vector<std::string> argv = {"/usr/bin/chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
                                   "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--password-store=basic", "--window-size=900,700",
                                   "--user-data-dir=" + profile};
  if (with_port) argv.push_back("--remote-debugging-port=0");
  argv.push_back(url);
  return argv;
}

std::vector<std::string> fake_app(std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/python3", QUENLOW_SOURCE_DIR "/tests/support/fake_desktop_app.py"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs tests/with_desktop.sh";
    setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/quenlow-automation", 1);
  }
};

const char* kPage = R"(<!doctype html><html><head><title>Capture Fixture</title>
<meta name="description" content="A page served on loopback for the capture test."></head>
<body><article><h1>Hello capture</h1><p>The first paragraph of the fixture page, long enough to be read as its body text by the page reader.</p></article></body></html>)";

}  // namespace

TEST_F(Desktop, ReadsTheFrontChromiumTabThroughItsDebuggingPort) {
  quenlow::test::FakeServer server;
  server.routes().Get("/page.html", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
  server.start();
  const std::string url = server.base() + "/page.html";
  quenlow::test::TempDir profile;
  Child browser(chromium(profile.str(), url, true));
  ASSERT_NE(bring_to_front("chromium"), 0u);

  Json got;
  // The tab's title reaches the window once the page has loaded.
  for (int i = 0; i < 40; ++i) {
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
  EXPECT_EQ(got["extraction"]["kind"], "generic") << got["extraction"].dump();
  EXPECT_TRUE(got["extraction"]["warnings"].is_array());
  EXPECT_NE(got["extraction"].dump().find("Hello capture"), std::string::npos);
}

TEST_F(Desktop, TellsHowToStartABrowserWithoutADebuggingPort) {
  quenlow::test::TempDir profile;
  Child browser(chromium(profile.str(), "data:text/html,<title>No port</title>", false));
  ASSERT_NE(bring_to_front("chromium"), 0u);
  Json got;
  for (int i = 0; i < 40; ++i) {
    got = capture::grab_context();
    if (got.value("title", Json()) == "No port") break;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(got["kind"], "browser-tab");
  EXPECT_EQ(got["url"], nullptr);
  EXPECT_EQ(got["title"], "No port");
  EXPECT_EQ(got["extraction"]["kind"], "failed");
  EXPECT_EQ(got["extraction"]["reason"],
            "JavaScript automation is turned off in Chromium. Quit Chromium and start it again with "
            "--remote-debugging-port=9222, then capture again.");
}

TEST_F(Desktop, ReadsThePlayerThatWasInFrontWhenTheCaptureWasAskedFor) {
  Child player(fake_app({"--wm-class", "Spotify", "--title", "Spotify Premium", "--mpris", "spotify", "--status", "Paused"}));
  auto player_window = bring_to_front("Spotify");
  ASSERT_NE(player_window, 0u);
  auto recorded = capture::active_window();
  ASSERT_TRUE(recorded);
  // Another window takes the focus (as the capture panel does) before the script runs.
  Child other(fake_app({"--wm-class", "Panel", "--title", "Quick capture"}));
  ASSERT_NE(bring_to_front("Panel"), 0u);

  capture::GrabOptions options;
  options.front = recorded;
  Json got = capture::grab_context(options);
  EXPECT_EQ(got["kind"], "now-playing") << got.dump();
  EXPECT_EQ(got["appName"], "Spotify");
  EXPECT_EQ(got["source"], "spotify");
  EXPECT_EQ(got["playerState"], "paused");
  EXPECT_EQ(got["track"], Json::parse(R"({"name":"Never Gonna Give You Up","artist":"Rick Astley",
    "album":"Whenever You Need Somebody","albumArtist":"Rick Astley",
    "url":"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC","artworkUrl":"https://i.scdn.co/image/cover",
    "durationMs":215000,"trackNumber":1,"popularity":null,"genre":null,"releaseYear":null,"composer":null,
    "trackId":"/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC"})"));

  // Stopped, the player is an application like any other.
  player.send("status Stopped\n");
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
  Child viewer(fake_app({"--wm-class", "Evince", "--title", "report.pdf", "--select", "picked words", pdf}));
  ASSERT_NE(bring_to_front("Evince"), 0u);
  Json got = capture::grab_context();
  EXPECT_EQ(got["kind"], "app") << got.dump();
  EXPECT_EQ(got["appName"], "Evince");
  EXPECT_EQ(got["windowTitle"], "report.pdf");
  EXPECT_EQ(got["selectedText"], "picked words");
  EXPECT_EQ(got["document"], Json({{"name", "report.pdf"}, {"path", pdf}}));
  EXPECT_EQ(got["pdfText"], "Quarterly figures");
  EXPECT_TRUE(got["bundlePath"].is_string() && got["bundlePath"].get<std::string>().find("python") != std::string::npos);
}

TEST_F(Desktop, SaysPlainlyThatAWaylandSessionHidesTheFrontApplication) {
  std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  Json got = capture::grab_context();
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(got["kind"], "error");
  EXPECT_TRUE(got.value("message", "").starts_with("Quenlow can't see which application is in front")) << got.dump();
}
