// Launching files through GIO with a desktop of our own: a temporary XDG data and config
// home holding a mimeapps.list and a .desktop file whose program writes a marker file.
#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/gtk/launch.h"
#include "support/testing.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace gtk = quenlow::platform::gtk;
using quenlow::test::read_file;
using quenlow::test::TempDir;
using quenlow::test::write_file;

namespace {

// Runs the default main context until `path` exists (children are reaped there).
// The fake programs' shell makes the marker before it writes the line: wait for the whole line.
bool wait_for(const fs::path& path) {
  auto written = [&] {
    const auto text = fs::exists(path) ? read_file(path) : std::string();
    return !text.empty() && text.back() == '\n';
  };
  for (int i = 0; i < 200 && !written(); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(25ms);
  }
  return written();
}

class Launch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempDir();
    // Set before GLib first reads them: it keeps them for the life of the process.
    ::setenv("XDG_DATA_HOME", (home_->path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_->path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home_->path() / "none").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    const auto marker = home_->path() / "marker";
    for (const char* id : {"fake-viewer", "fake-editor"})
      write_file(home_->path() / "data" / "applications" / (std::string(id) + ".desktop"),
                 std::string("[Desktop Entry]\nType=Application\nName=") + id +
                     "\nMimeType=text/plain;\nExec=sh -c 'echo " + id + " \"$1\" > " +
                     marker.string() + "-" + id + "' sh %f\n");
    write_file(home_->path() / "config" / "mimeapps.list",
               "[Default Applications]\ntext/plain=fake-viewer.desktop\n");
  }
  static void TearDownTestSuite() { delete home_; }
  static fs::path marker(const char* id) { return home_->path() / (std::string("marker-") + id); }
  static TempDir* home_;
  TempDir dir;
};
TempDir* Launch::home_ = nullptr;

TEST_F(Launch, TheDefaultApplicationOfTheTypeOpensTheFile) {
  write_file(dir / "notes.txt", "plain");
  auto r = gtk::launch_default((dir / "notes.txt").string(), nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(wait_for(marker("fake-viewer")));
  EXPECT_EQ(read_file(marker("fake-viewer")), "fake-viewer " + (dir / "notes.txt").string() + "\n");
}

TEST_F(Launch, AChosenDesktopFileOpensTheFile) {
  write_file(dir / "b.txt", "plain");
  auto app = home_->path() / "data" / "applications" / "fake-editor.desktop";
  auto r = gtk::launch_with((dir / "b.txt").string(), app.string(), nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(wait_for(marker("fake-editor")));
  EXPECT_EQ(read_file(marker("fake-editor")), "fake-editor " + (dir / "b.txt").string() + "\n");

  auto bad = gtk::launch_with((dir / "b.txt").string(), (dir / "b.txt").string(), nullptr);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Not an application: \"" + (dir / "b.txt").string() + "\"");
}

TEST_F(Launch, WithoutAPreviewerThePreviewFallsBackToTheDefaultApplication) {
  fs::remove(marker("fake-viewer"));
  write_file(dir / "c.txt", "plain");
  auto r = gtk::launch_preview((dir / "c.txt").string(), nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(wait_for(marker("fake-viewer")));
}

}  // namespace
