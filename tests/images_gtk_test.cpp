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

#include "core/host.h"
#include "data_source_config/config.h"
#include "images/images.h"
#include "platform/gtk/gtk_platform.h"
#include "support/testing.h"
#include "vault/vault.h"

namespace {

using namespace std::chrono_literals;
using namespace quenlow;
namespace fs = std::filesystem;
namespace img = quenlow::images;

// Starts a server that writes one line (its display number, its bus address) to fd 3 and
// answers that line; it ends with this process (its parent-death signal).
std::string start_server(const std::vector<std::string>& args) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return {};
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    dup2(p[1], 3);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(p[1]);
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{p[0], POLLIN, 0};
    if (poll(&fd, 1, 1000) <= 0) continue;
    if (read(p[0], &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  close(p[0]);
  return pid > 0 ? line : std::string();
}

class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
      std::string x = start_server({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                                    "-noreset"});
      ASSERT_FALSE(x.empty()) << "Xvfb did not start";
      setenv("DISPLAY", (":" + x).c_str(), 1);
      setenv("GDK_BACKEND", "x11", 1);
    }
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) {
      std::string b = start_server({"dbus-daemon", "--session", "--nofork", "--print-address=3"});
      ASSERT_FALSE(b.empty()) << "dbus-daemon did not start";
      setenv("DBUS_SESSION_BUS_ADDRESS", b.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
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
  gtk.register_uri_scheme("corvel-image", img::serve);
  gtk.set_data_dir((home / "web").string());

  std::thread driver([&] {
    std::unique_lock lock(m);
    cv.wait_for(lock, 90s, [&] { return report.has_value(); });
    gtk.exit(0);
  });
  int status = gtk.run_loop([&] {
    platform::WindowSpec w;
    w.label = "main";
    w.width = 400;
    w.height = 300;
    (void)gtk.create_window(w);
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
