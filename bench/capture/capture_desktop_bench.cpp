// Prints the time of a whole capture of real applications, as the quick capture runs it
// (quenlow-automation, the orchestrator, the desktop's answers, the parse): the front tab of a
// real Chromium through its debugging port with the real page extractor, a player on the
// session bus, and another application with a PDF document open.
// Run on a desktop of its own: sh tests/with_desktop.sh build/bench/capture_desktop_bench
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "automation/x11.h"
#include "capture/context.h"
#include "support/desktop.h"
#include "support/fake_http.h"
#include "support/pdf_fixture.h"
#include "support/testing.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using quenlow::Json;
namespace capture = quenlow::capture;

namespace {

// Brings the first visible window of that class to the front; false when none came up.
bool bring_to_front(const std::string& wm_class) {
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until) {
    std::string cmd = "xdotool search --onlyvisible --class '" + wm_class +
                      "' windowactivate --sync %1 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      auto w = quenlow::automation::x11::active_window();
      if (w && w->id) return true;
    }
    std::this_thread::sleep_for(250ms);
  }
  return false;
}

// Median of `rounds` captures, after one that warms the programs' files into the page cache;
// the record of the last run goes to `last`.
double median_capture_ms(int rounds, Json& last) {
  last = capture::grab_context();
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    last = capture::grab_context();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int st;
  waitpid(pid, &st, 0);
}

void report(const char* what, double ms, const Json& record, int rounds) {
  std::printf("capture, %-12s median %.1f ms (%d runs; kind %s)\n", what, ms, rounds,
              record.value("kind", "?").c_str());
  if (record.value("kind", "") == "error")
    std::printf("  the capture failed: %s\n", record.value("message", "").c_str());
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs a desktop: sh tests/with_desktop.sh %s\n",
                 "build/bench/capture_desktop_bench");
    return 2;
  }
  setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/quenlow-automation", 1);
  setenv("QUENLOW_PDF_TEXT", QUENLOW_BUILD_DIR "/quenlow-pdf-text", 1);
  const int rounds = 10;
  Json record = Json::object();

  quenlow::test::FakeServer server;
  std::string page = "<!doctype html><html><head><title>Bench page</title></head><body><article>";
  for (int i = 0; i < 200; ++i)
    page += "<p>Paragraph " + std::to_string(i) + " of the page the benchmark reads.</p>";
  page += "</article></body></html>";
  server.routes().Get("/page.html", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  server.start();
  quenlow::test::TempDir profile;
  pid_t browser = quenlow::test::spawn(
      {"/usr/bin/chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
       "--disable-gpu", "--disable-background-networking", "--disable-component-update",
       "--disable-sync", "--password-store=basic", "--window-size=900,700",
       "--user-data-dir=" + profile.str(), "--remote-debugging-port=0",
       server.base() + "/page.html"});
  if (bring_to_front("chromium")) {
    // The window's title follows the page once it has loaded.
    for (int i = 0; i < 80 && record.value("title", Json()) != "Bench page"; ++i) {
      record = capture::grab_context();
      std::this_thread::sleep_for(250ms);
    }
    report("browser tab", median_capture_ms(rounds, record), record, rounds);
  } else {
    std::printf("capture, browser tab: no Chromium window came up\n");
  }
  stop(browser);

  // The stand-in applications end at the end of their standard input: theirs is a pipe this
  // process holds open.
  int keep[2];
  if (pipe(keep) == 0) dup2(keep[0], 0);
  const std::string app = QUENLOW_SOURCE_DIR "/tests/support/fake_desktop_app.py";
  pid_t player = quenlow::test::spawn({"/usr/bin/python3", app, "--wm-class", "Spotify", "--title",
                                       "Spotify", "--mpris", "spotify", "--status", "Playing"});
  if (bring_to_front("Spotify"))
    report("now playing", median_capture_ms(rounds, record), record, rounds);
  else
    std::printf("capture, now playing: the player's window did not come up\n");
  stop(player);

  quenlow::test::TempDir dir;
  std::vector<std::string> pages;
  for (int i = 0; i < 20; ++i) pages.push_back("Page " + std::to_string(i) + " of the open report");
  const std::string pdf = (dir / "report.pdf").string();
  quenlow::test::write_file(pdf, quenlow::test::make_pdf(pages));
  pid_t viewer = quenlow::test::spawn(
      {"/usr/bin/python3", app, "--wm-class", "Evince", "--title", "report.pdf", pdf});
  if (bring_to_front("Evince"))
    report("app + pdf", median_capture_ms(rounds, record), record, rounds);
  else
    std::printf("capture, app + pdf: the application's window did not come up\n");
  stop(viewer);
  return 0;
}
