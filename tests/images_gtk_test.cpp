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
#include "support/gtk_page.h"
#include "support/app_home.h"
#include "vault/vault.h"

namespace {

using namespace std::chrono_literals;
using namespace quenlow;
namespace fs = std::filesystem;
namespace img = quenlow::images;

// GoogleTest runs SetUp once, before the first test. A fatal failure here keeps the tests from
// running at all, so a missing display or session bus is reported once and not as a page that
// never answered.
class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(quenlow::test::ensure_display("1280x900x24")) << "Xvfb did not start";
    ASSERT_TRUE(quenlow::test::ensure_session_bus()) << "dbus-daemon did not start";
  }
};

// Registration has to happen before RUN_ALL_TESTS, so it hangs on the initializer of a
// namespace-scope variable. GoogleTest takes ownership of the object, so nothing here may delete
// it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// load() resolves on failure as well as on success, so one refused image becomes the text "error"
// and the remaining ones are still tried. The report is sent after the try block, which means the
// host hears from the page even when test_refs itself fails.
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

// The width and height become the image's natural size in the page, so a reported "10x20" tells
// which file was decoded and not merely that something loaded.
std::string svg(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\"><rect width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\"/></svg>";
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(ImagesInWebView, ImageElementsLoadThroughTheScheme) {
  test::AppHome home("com.quenlow.test.images");
  test::TempDir ws;
  // The pools live in the active workspace folder, so the config must name one before the first
  // image call.
  ASSERT_TRUE(workspace::write_config({ws.str(), {ws.str()}, true}));

  const std::string plain = img::image_put_plain(bytes_of(svg(10, 20)), "svg").value().hash;
  const std::string hidden = img::image_put_plain(bytes_of(svg(7, 9)), "svg").value().hash;
  // init leaves the new vault unlocked, and sealing on the next line relies on that.
  ASSERT_TRUE(vault::init("pw", {"argon2id", 8, 1, 1}).ok());
  ASSERT_TRUE(img::image_encrypt_to_vault(hidden, "svg").ok());
  // With the plain file gone, the sealed copy is the only source left, so a 7x9 answer must have
  // come through the vault.
  ASSERT_TRUE(img::image_delete_plain(hidden, "svg").ok());
  // The same image under an upper-case hash. If its case were folded on the way to the handler it
  // would load as 10x20, so the expected error also shows that the address arrives as written.
  std::string upper = plain;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // The process id keeps the application id distinct when several test processes run at once.
  platform::GtkPlatform gtk("com.quenlow.test.images" + std::to_string(getpid()),
                            platform::GtkOptions{false, true});
  Host host(gtk, [](const std::string&, const std::string&) { return true; });
  // The handler captures the hashes by reference, so these locals must outlive run_page. Both the
  // command and the scheme have to be registered before the page starts.
  host.commands().add("test_refs", Runs::Main, [&](const Args&, CallContext&) -> Outcome {
    return done(Json{{"plain", "corvel-image://" + plain + ".svg"},
                     {"hidden", "corvel-image://" + hidden + ".svg"},
                     {"upperCase", "corvel-image://" + upper + ".svg"},
                     {"missing", "corvel-image://" + std::string(64, '0') + ".png"}});
  });
  gtk.schemes().add("corvel-image", img::serve);
  const auto page = test::run_page(gtk, host, kPageScript, home / "web", 90s);
  // The vault's state belongs to the process and not to this test, so it is locked again before
  // the checks, where a failed ASSERT could return early.
  vault::vault_lock();

  EXPECT_EQ(page.status, 0);
  ASSERT_TRUE(page.value.has_value()) << "the page did not report";
  const Json* report = &*page.value;
  EXPECT_EQ((*report)["plain"], "10x20");
  EXPECT_EQ((*report)["hidden"], "7x9") << "a vault-only image shows while the vault is unlocked";
  EXPECT_EQ((*report)["upperCase"], "error");
  EXPECT_EQ((*report)["missing"], "error");
  // The script sets "error" only in its catch block, so its absence shows that the whole sequence
  // ran.
  EXPECT_FALSE(report->contains("error")) << report->dump();
}

namespace {

// The page puts a few MiB of every byte value through the bridge's byte path, then tries a
// wrong token and a body over the limit, and reports what it was answered.
const char* const kPutScript = R"JS((async () => {
  const q = window.__QUENLOW__;
  const out = {};
  const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));
  try {
    const bytes = new Uint8Array(3 << 20);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + (i >> 8)) & 0xff;
    out.put = await settle(q.invokeBytes("image_put_plain", { ext: "bin" }, "bytes", bytes));
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    out.pageHash = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
    const refused = await fetch("/__ipc/invoke-bytes?token=0&cmd=image_put_plain&key=bytes&args=%7B%22ext%22%3A%22png%22%7D",
                                { method: "POST", body: bytes });
    out.wrongToken = [refused.status, await refused.json()];
    out.overLimit = await settle(q.invokeBytes("image_put_plain", { ext: "big" }, "bytes", new Uint8Array((16 << 20) + 1)));
    out.numbers = await settle(q.invoke("image_put_plain", { bytes: [1, 2, 3], ext: "png" }));
  } catch (e) {
    out.error = String(e);
  }
  await q.invoke("test_report", { value: out });
})();
)JS";

}  // namespace

// Compares three views of one upload: the digest computed in the page, the hash answered by the
// host and the bytes read back from the pool.
TEST(ImagesInWebView, APagePutsImageBytesAsTheBodyOfItsCall) {
  test::AppHome home("com.quenlow.test.images");
  test::TempDir ws;
  ASSERT_TRUE(workspace::write_config({ws.str(), {ws.str()}, true}));

  platform::GtkPlatform gtk("com.quenlow.test.images" + std::to_string(getpid()),
                            platform::GtkOptions{false, true});
  Host host(gtk, [](const std::string&, const std::string&) { return true; });
  img::register_commands(host);
  const auto page = test::run_page(gtk, host, kPutScript, home / "web", 120s);

  EXPECT_EQ(page.status, 0);
  ASSERT_TRUE(page.value.has_value()) << "the page did not report";
  const Json& r = *page.value;
  EXPECT_FALSE(r.contains("error")) << r.dump();
  // settle() turns each call into an object with either "ok" or "err", so the key that is present
  // says how the call ended.
  ASSERT_TRUE(r["put"].contains("ok")) << r.dump();
  const std::string hash = r["put"]["ok"]["hash"];
  EXPECT_EQ(hash, r["pageHash"]) << "the host hashed other bytes than the page sent";
  EXPECT_EQ(r["put"]["ok"]["byteSize"], 3 << 20);
  // Rebuilds the page's pattern. For i = 300 it is 2100 + 1 = 2101, which is 53 after the mask.
  // The i >> 8 term makes the block at 256 start with 1 instead of 0, so a lost or swapped
  // neighbouring block shows.
  std::vector<std::uint8_t> expected(3 << 20);
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8)) & 0xff);
  EXPECT_EQ(img::image_read(hash, "bin").value(), expected) << "the pool holds other bytes";

  // The script builds this request by hand with fetch, because only there can it choose the token.
  // The refusal comes as status 403 with the reason in the body.
  EXPECT_EQ(r["wrongToken"],
            Json::array({403, {{"err", "bridge: call from outside the interface refused"}}}));
  // The page sends (16 << 20) + 1 bytes, one more than the 16777216 allowed.
  EXPECT_EQ(r["overLimit"], Json({{"err", "the body is larger than 16777216 bytes"}}));
  EXPECT_TRUE(r["numbers"].contains("ok")) << "the array of numbers is still read: " << r.dump();
  auto listing = img::image_list_files().value();
  // The two files are the "bin" upload and the three-byte "png" one. A stored refused call would
  // have added a third.
  EXPECT_EQ(listing.plain.size(), 2u) << "neither refused call stored anything";
}
