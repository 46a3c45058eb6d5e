// The image scheme in the real web view, under an X server: an <img> whose address is
// "corvel-image://{hash}.{ext}" loads the pool's image, plain or from the unlocked vault.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "workspace/config.h"
#include "images/images.h"
#include "platform/gtk/gtk_platform.h"
#include "support/desktop.h"
#include "support/testing.h"
#include "vault/vault.h"

namespace {

using namespace std::chrono_literals;
using namespace quenlow;
namespace fs = std::filesystem;
namespace img = quenlow::images;

class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(quenlow::test::ensure_display("1280x900x24")) << "Xvfb did not start";
    ASSERT_TRUE(quenlow::test::ensure_session_bus()) << "dbus-daemon did not start";
  }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

const char* const kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script src="/page.js"></script></body></html>)HTML";

// The script is an asset of its own: pages run no inline script.
const char* const kPageScript = R"JS((async () => {
  const q = window.__QUENLOW__;
  const load = (src) => new Promise((done) => {
    const i = document.createElement("img");
    i.onload = () => done(i.naturalWidth + "x" + i.naturalHeight);
    i.onerror = () => done("error");
    i.src = src;
    document.body.appendChild(i);
  });
  const out = {};
  try {
    const refs = await q.invoke("test_refs");
    for (const [name, src] of Object.entries(refs)) out[name] = await load(src);
  } catch (e) {
    out.error = String(e);
  }
  await q.invoke("test_report", { value: out });
})();
)JS";

std::string svg(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\"><rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\"/></svg>";
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(ImagesInWebView, ImageElementsLoadThroughTheScheme) {
  test::TempDir home, ws;
  ::setenv("HOME", home.str().c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  data_source_config::init("com.quenlow.test.images");
  ASSERT_TRUE(data_source_config::write_config({ws.str(), {ws.str()}, true}));

  const std::string plain = img::image_put_plain(bytes_of(svg(10, 20)), "svg").value().hash;
  const std::string hidden = img::image_put_plain(bytes_of(svg(7, 9)), "svg").value().hash;
  ASSERT_TRUE(vault::init("pw", {"argon2id", 8, 1, 1}).ok());
  ASSERT_TRUE(img::image_encrypt_to_vault(hidden, "svg").ok());
  ASSERT_TRUE(img::image_delete_plain(hidden, "svg").ok());
  std::string upper = plain;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  platform::GtkPlatform gtk("com.quenlow.test.images" + std::to_string(getpid()), platform::GtkOptions{false, true});
  Host host(gtk, [](const std::string&, const std::string&) { return true; });
  std::mutex m;
  std::condition_variable cv;
  std::optional<Json> report;
  host.commands().add("test_refs", Runs::Main, [&](const Args&, CallContext&) -> Outcome {
    return done(Json{{"plain", "corvel-image://" + plain + ".svg"},
                     {"hidden", "corvel-image://" + hidden + ".svg"},
                     {"upperCase", "corvel-image://" + upper + ".svg"},
                     {"missing", "corvel-image://" + std::string(64, '0') + ".png"}});
  });
  host.commands().add("test_report", Runs::Main, [&](const Args& a, CallContext&) -> Outcome {
    std::lock_guard lock(m);
    report = a.any("value");
    cv.notify_all();
    return done();
  });
  gtk.attach(host, [](const std::string& path) -> std::optional<platform::Page> {
    if (path == "/index.html") return platform::Page{kPage, "text/html"};
    if (path == "/page.js") return platform::Page{kPageScript, "text/javascript"};
    return std::nullopt;
  });
  gtk.schemes().add("corvel-image", img::serve);
  gtk.windows().set_data_dir((home / "web").string());

  std::thread driver([&] {
    std::unique_lock lock(m);
    cv.wait_for(lock, 90s, [&] { return report.has_value(); });
    gtk.loop().exit(0);
  });
  int status = gtk.loop().run([&] {
    platform::WindowSpec w;
    w.label = "main";
    w.width = 400;
    w.height = 300;
    (void)gtk.windows().create(w);
  });
  driver.join();
  vault::vault_lock();

  EXPECT_EQ(status, 0);
  ASSERT_TRUE(report.has_value()) << "the page did not report";
  EXPECT_EQ((*report)["plain"], "10x20");
  EXPECT_EQ((*report)["hidden"], "7x9") << "a vault-only image shows while the vault is unlocked";
  EXPECT_EQ((*report)["upperCase"], "error");
  EXPECT_EQ((*report)["missing"], "error");
  EXPECT_FALSE(report->contains("error")) << report->dump();
}
