#pragma once
// A page of the real web view that runs one script and reports back: the script ends with
// `window.__QUENLOW__.invoke("test_report", { value })`. For the GTK tests and benchmarks
// (header only: the shared test library does not link the GTK backend).
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/host.h"
#include "platform/gtk/gtk_platform.h"

namespace quenlow::test {

struct PageReport {
  int status = -1;            // the loop's exit status
  std::optional<Json> value;  // what the page reported; none when it did not in time
};

// Serves `script` as /page.js of /index.html in window "main" (400×300) until the page
// reports or `limit` passes. The host's other commands are the caller's.
inline PageReport run_page(platform::GtkPlatform& gtk, Host& host, const std::string& script,
                           const std::filesystem::path& web_data, std::chrono::seconds limit) {
  static const std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
      "<script src=\"/page.js\"></script></body></html>";
  std::mutex m;
  std::condition_variable cv;
  PageReport report;
  host.commands().add("test_report", Runs::Main, [&](const Args& a, CallContext&) -> Outcome {
    std::lock_guard lock(m);
    report.value = a.any("value");
    cv.notify_all();
    return done();
  });
  // The script is an asset of its own: pages run no inline script.
  gtk.attach(host, [script](const std::string& path) -> std::optional<platform::Page> {
    if (path == "/index.html") return platform::Page{page, "text/html"};
    if (path == "/page.js") return platform::Page{script, "text/javascript"};
    return std::nullopt;
  });
  gtk.windows().set_data_dir(web_data.string());
  std::thread driver([&] {
    std::unique_lock lock(m);
    cv.wait_for(lock, limit, [&] { return report.value.has_value(); });
    gtk.loop().exit(0);
  });
  report.status = gtk.loop().run([&] {
    platform::WindowSpec w;
    w.label = "main";
    w.width = 400;
    w.height = 300;
    (void)gtk.windows().create(w);
  });
  driver.join();
  return report;
}

}  // namespace quenlow::test
