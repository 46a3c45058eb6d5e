// Prints the cost of a capture: the orchestrator run end to end under quenlow-automation (with
// the scenario-driven object model, so the figure is the host's share: spawn, script, parse)
// for a browser tab, a now-playing player and an app, and PDF text of a 1,000-page document.
// Run: build/bench/capture_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "capture/context.h"
#include "capture/pdf.h"
#include "support/pdf_fixture.h"

using Clock = std::chrono::steady_clock;
using quenlow::Json;
namespace capture = quenlow::capture;

namespace {

double median_ms(int rounds, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/quenlow-automation-fake", 1);
  setenv("QUENLOW_PDF_TEXT", QUENLOW_BUILD_DIR "/quenlow-pdf-text", 1);
  const char* scenario_path = "/tmp/quenlow-capture-bench-scenario.json";
  setenv("QUENLOW_AUTOMATION_SCENARIO", scenario_path, 1);
  const std::pair<const char*, Json> scenarios[] = {
      {"browser tab",
       Json::parse(R"({"front":{"name":"Chromium"},"apps":{"Chromium":{"windows":[{"activeTab":
        {"url":"https://en.wikipedia.org/wiki/Capture","title":"Capture","execute":"{\"pageKind\":\"article\"}"}}]}}})")},
      {"now playing",
       Json::parse(R"({"front":{"name":"Spotify","bundleIdentifier":"com.spotify.client"},
        "apps":{"Spotify":{"playerState":"playing","currentTrack":{"name":"Song","artist":"Band"}}}})")},
      {"app",
       Json::parse(R"({"front":{"name":"Gimp","applicationFile":{"posixPath":"/usr/bin/gimp"},
        "windows":[{"name":"pic.xcf"}]},"apps":{"Gimp":{}}})")},
  };
  for (const auto& [name, scenario] : scenarios) {
    std::ofstream(scenario_path) << scenario.dump();
    double ms = median_ms(20, [] { (void)capture::grab_context(); });
    std::printf("capture, %-12s median %.1f ms (20 runs)\n", name, ms);
  }
  std::remove(scenario_path);

  std::vector<std::string> pages;
  for (int i = 0; i < 1000; ++i)
    pages.push_back("Page " + std::to_string(i) + " of the long report with some words");
  const std::string pdf = quenlow::test::make_pdf(pages);
  std::string text;
  double ms = median_ms(5, [&] { text = capture::extract_pdf_text_from_bytes(pdf).value_or(""); });
  std::printf("pdf text, 1,000 pages (%zu KiB): median %.1f ms, %zu bytes kept\n",
              pdf.size() / 1024, ms, text.size());
  return 0;
}
