// The desktop application itself, as a user starts it: build/quenlow with an identifier of its
// own under a display of its own. Its real interface holds the capture shortcut that the
// workspace stores, and the capture panel it brings up (from that shortcut and from the
// control socket) is sized by its page: 680 wide, as tall as the card, taller with the
// guidelines open. The keys reach it as a user's would, through the X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/json.h"
#include "support/desktop.h"
#include "support/testing.h"
#include "support/x11_panel.h"
#include "workspace/migrations.h"

namespace {

using namespace std::chrono_literals;
using quenlow::test::send_to_socket;
namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return pred();
}

bool xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

// The rows of the draft queue whose record mentions `text`.
int queued_mentioning(const fs::path& db, const std::string& text) {
  sqlite3* h = nullptr;
  int n = -1;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 2000);
    sqlite3_stmt* st = nullptr;
    // Every column of the row as text: where the queue keeps its record is its own business.
    if (sqlite3_prepare_v2(h, "SELECT * FROM draft_queue", -1, &st, nullptr) == SQLITE_OK) {
      n = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        bool hit = false;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const auto* t = sqlite3_column_text(st, c);
          hit = hit || (t && std::string(reinterpret_cast<const char*>(t)).find(text) !=
                                 std::string::npos);
        }
        n += hit;
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return n;
}

TEST(DesktopApp, CapturePanelFromTheShortcutAndTheSocketSizedByItsPage) {
  // A display and a bus of this test's own: the shortcut is grabbed on this X server only,
  // and the application's single-instance name meets no other test's.
  unsetenv("DISPLAY");
  ASSERT_TRUE(quenlow::test::ensure_display("1600x1000x24")) << "Xvfb did not start";
  ASSERT_TRUE(quenlow::test::ensure_session_bus(true)) << "dbus-daemon did not start";
  quenlow::test::X11Panels screen;
  ASSERT_TRUE(screen.open());

  quenlow::test::TempDir home;
  const std::string identifier = "com.quenlow.test.app" + std::to_string(getpid());
  const fs::path data_home = home / "data";
  const fs::path workspace = home / "Notes";
  fs::create_directories(data_home / identifier);
  fs::create_directories(home / "runtime");
  fs::create_directories(workspace);
  quenlow::test::write_file(data_home / identifier / "config.json",
                            quenlow::Json({{"activePath", workspace.string()},
                                           {"knownPaths", {workspace.string()}},
                                           {"onboardingCompleted", true}})
                                .dump());
  // The workspace as an earlier run left it, with the capture shortcut recorded.
  ASSERT_TRUE(quenlow::migrations::ensure_migrated(workspace).ok());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((workspace / "quenlow.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO app_setting (key, value) VALUES ('globalShortcut', "
                           "'CommandOrControl+Shift+J')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // What is in front: a music player, read through the automation stand-in.
  const fs::path scenario = home / "front.json";
  quenlow::test::write_file(
      scenario,
      quenlow::Json(
          {{"front", {{"name", "Spotify"}, {"bundleIdentifier", "com.spotify.client"}}},
           {"apps",
            {{"Spotify",
              {{"playerState", "playing"},
               {"currentTrack",
                {{"name", "Harbour Lights"}, {"artist", "The Tides"}, {"duration", 245600}}}}}}}})
          .dump());
  setenv("HOME", home.str().c_str(), 1);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  setenv("QUENLOW_AUTOMATION", QUENLOW_BUILD_DIR "/quenlow-automation-fake", 1);
  setenv("QUENLOW_AUTOMATION_SCENARIO", scenario.c_str(), 1);

  const std::string socket_path = "/tmp/" + identifier + ".sock";
  pid_t app = quenlow::test::spawn({QUENLOW_BUILD_DIR "/quenlow", "--identifier", identifier});
  ASSERT_GT(app, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
      if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
  } stop{app};

  // The socket of this identifier, not the built one's.
  ASSERT_TRUE(eventually([&] { return fs::exists(socket_path); }, 60s)) << socket_path;

  auto shown = [&] {
    auto p = screen.panel_of(app);
    return p && p->mapped;
  };
  auto hidden = [&] {
    auto p = screen.panel_of(app);
    return p && !p->mapped;
  };
  // The panel's height once it stays the same for a moment (the page sizes it as it draws).
  auto settled_height = [&](const std::function<bool(int)>& wanted) -> int {
    int last = -1, same = 0;
    bool ok = eventually(
        [&] {
          auto p = screen.panel_of(app);
          if (!p || !p->mapped || !wanted(p->height)) return (same = 0, false);
          same = p->height == last ? same + 1 : 0;
          last = p->height;
          return same >= 5;
        },
        20s);
    return ok ? last : -1;
  };

  // The stored shortcut is held once the main window's page has loaded: press until it opens.
  ASSERT_TRUE(eventually(
      [&] {
        xdotool("key --clearmodifiers ctrl+shift+j");
        return eventually(shown, 2s);
      },
      90s))
      << "the shortcut never opened the capture panel";
  auto panel = screen.panel_of(app);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->width, 680);
  // The card and the footer: far above the footer alone, far below the cap.
  const int card = settled_height([](int h) { return h >= 150 && h < 400; });
  ASSERT_GT(card, 0) << "height " << screen.panel_of(app)->height;

  // Guidelines open with the keyboard: from the action button back to the toggle.
  const std::string wid = std::to_string(panel->id);
  ASSERT_TRUE(xdotool("windowfocus --sync " + wid));
  std::this_thread::sleep_for(300ms);
  xdotool("key --clearmodifiers shift+Tab shift+Tab space");
  const int with_guidelines = settled_height([&](int h) { return h > card; });
  EXPECT_GT(with_guidelines, card + 30);
  EXPECT_LE(with_guidelines, 600);
  EXPECT_EQ(screen.panel_of(app)->width, 680);

  // Escape hides it.
  xdotool("key --clearmodifiers Escape");
  EXPECT_TRUE(eventually(hidden, 10s));

  // The control socket brings it up again, as tall as the card: the guidelines were not kept.
  ASSERT_TRUE(send_to_socket(socket_path, "capture\n"));
  ASSERT_TRUE(eventually(shown, 20s));
  EXPECT_EQ(settled_height([&](int h) { return h == card; }), card)
      << "height " << screen.panel_of(app)->height;

  // Return queues the capture in the main window, which keeps it in the workspace.
  ASSERT_TRUE(xdotool("windowfocus --sync " + wid));
  std::this_thread::sleep_for(300ms);
  xdotool("key --clearmodifiers Return");
  EXPECT_TRUE(eventually(hidden, 10s));
  EXPECT_TRUE(eventually(
      [&] { return queued_mentioning(workspace / "quenlow.db", "Harbour Lights") == 1; }, 30s));
}

}  // namespace
