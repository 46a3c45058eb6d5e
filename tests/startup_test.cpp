#include "shell/startup.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "shell/app_commands.h"
#include "shell/assets.h"
#include "shell/config.h"
#include "support/testing.h"
#include "update/flag.h"

using namespace quenlow;

TEST(Startup, ValuesFollowTheIdentifierExactly) {
  struct Case {
    std::string id;
    bool production;
  };
  for (const auto& c : std::vector<Case>{{"com.quenlow.app", true},
                                         {"com.quenlow.app.dev", false},
                                         {"com.quenlow.app2", false},
                                         {"com.quenlow.ap", false},
                                         {"org.example.other", false}}) {
    auto v = shell::startup_values(c.id, "a signing key");
    EXPECT_EQ(v.update_enabled, c.production) << c.id;
    EXPECT_EQ(v.not_production, !c.production) << c.id;
    EXPECT_EQ(v.socket_path, "/tmp/" + c.id + ".sock");
    // A build without an update signing key can install no update, so it offers none.
    EXPECT_FALSE(shell::startup_values(c.id, "").update_enabled) << c.id;
    EXPECT_EQ(shell::startup_values(c.id, "").not_production, !c.production) << c.id;
  }
}

TEST(Startup, IdentifierArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* identifier;  // nullptr: refused
  };
  for (const auto& c : std::vector<Case>{
           {{}, ""},
           {{"quenlow://capture"}, ""},
           {{"--identifier", "com.quenlow.test.a1"}, "com.quenlow.test.a1"},
           {{"quenlow://capture", "--identifier=com.quenlow.test-b_2"}, "com.quenlow.test-b_2"},
           {{"--identifier"}, nullptr},
           {{"--identifier="}, nullptr},
           // An identifier names folders and the socket: nothing that leaves them.
           {{"--identifier", "../elsewhere"}, nullptr},
           {{"--identifier", "a/b"}, nullptr},
           {{"--identifier", ".hidden"}, nullptr},
           {{"--identifier", "with space"}, nullptr},
       }) {
    auto got = shell::identifier_argument(c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    if (c.identifier == nullptr) {
      EXPECT_FALSE(got.ok()) << shown;
    } else {
      ASSERT_TRUE(got.ok()) << shown << ": " << got.error();
      EXPECT_EQ(got.value(), c.identifier) << shown;
    }
  }
}

TEST(Config, MainWindowAsBuilt) {
  auto c = shell::build_config("com.quenlow.app");
  EXPECT_EQ(c.product_name, "Quenlow");
  EXPECT_EQ(c.version, "0.1.535");
  EXPECT_EQ(c.main_window.label, "main");
  EXPECT_EQ(c.main_window.title, "quenlow");
  EXPECT_EQ(c.main_window.width, 1280);
  EXPECT_EQ(c.main_window.height, 832);
  EXPECT_EQ(c.main_window.min_width, 960);
  EXPECT_EQ(c.main_window.min_height, 640);
  EXPECT_FALSE(c.main_window.visible);
  EXPECT_TRUE(c.main_window.transparent);
  EXPECT_FALSE(c.main_window.accelerated);
  EXPECT_EQ(c.deep_link_options.dump(), R"({"desktop":{"schemes":["quenlow"]}})");
}

TEST(Capabilities, AdmitsListedCommandsForTheTwoWindowsOnly) {
  EXPECT_EQ(shell::capability_list().size(), 134u);
  struct Case {
    const char* label;
    const char* cmd;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"main", "plugin:sql|execute", true},
                                         {"capture", "plugin:sql|execute", true},
                                         {"settings", "plugin:sql|execute", false},
                                         {"", "plugin:sql|execute", false},
                                         {"main", "plugin:fs|read_file", false},
                                         {"capture", "plugin:fs|read_file", false},
                                         {"main", "plugin:window|set_focus", true},
                                         {"main", "plugin:sql|EXECUTE", false},
                                         {"main", "plugin:updater|download_and_install", true}}) {
    EXPECT_EQ(shell::command_allowed(c.label, c.cmd), c.allowed) << c.label << " " << c.cmd;
  }
}

namespace {
std::string brotli(const std::string& raw) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
  size_t n = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                        reinterpret_cast<const uint8_t*>(raw.data()), &n,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}
}  // namespace

TEST(Assets, FallbackOrderAndContentTypes) {
  // A small table shaped like the build's: sorted keys, compressed bodies.
  std::vector<std::pair<std::string, std::string>> raw = {
      {"/assets/main-1.js", "js"}, {"/graph-bench/index.html", "bench"},
      {"/index.html", "page"},     {"/licenses/a.txt", "licence"},
      {"/mark.svg", "<svg/>"},     {"/settings.html", "settings page"}};
  std::vector<std::string> bodies;
  for (auto& [_, v] : raw) bodies.push_back(brotli(v));
  std::vector<EmbeddedFile> files;
  for (size_t i = 0; i < raw.size(); ++i)
    files.push_back({raw[i].first, reinterpret_cast<const unsigned char*>(bodies[i].data()),
                     bodies[i].size(), raw[i].second.size(), true});
  shell::AssetStore store(files);

  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  for (const auto& c : std::vector<Case>{{"/index.html", "page", "text/html"},
                                         {"/settings", "settings page", "text/html"},
                                         {"/memos", "page", "text/html"},
                                         {"/graph-bench", "bench", "text/html"},
                                         {"/INDEX.HTML", "page", "text/html"},
                                         {"/assets/missing-2.js", "page", "text/html"},
                                         {"/assets/main-1.js", "js", "text/javascript"},
                                         {"/mark.svg", "<svg/>", "image/svg+xml"},
                                         {"/licenses/a.txt", "licence", "text/plain"}}) {
    auto page = store.serve(c.path);
    ASSERT_TRUE(page) << c.path;
    EXPECT_EQ(page->body, c.body) << c.path;
    EXPECT_EQ(page->content_type, c.type) << c.path;
  }
  EXPECT_EQ(store.find("/INDEX.HTML"), nullptr);

  shell::AssetStore empty(std::span<const EmbeddedFile>{});
  EXPECT_FALSE(empty.serve("/index.html"));
}

TEST(Assets, BuiltTableHoldsTheInterface) {
  shell::AssetStore store(shell::ui_assets());
  ASSERT_NE(store.find("/index.html"), nullptr);
  auto page = store.serve("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<title>quenlow</title>"), std::string::npos);
  EXPECT_NE(page->body.find("/mark.svg"), std::string::npos);

  // Every script and style sheet the main script loads later (the views, the memo detail,
  // the AI clients) is in the table under the name the script asks for.
  auto at = page->body.find("src=\"/assets/main-");
  ASSERT_NE(at, std::string::npos);
  auto name = page->body.substr(at + 5, page->body.find('"', at + 5) - at - 5);
  auto main = store.serve(name);
  ASSERT_TRUE(main) << name;
  std::regex chunk(R"re("(assets/[A-Za-z0-9_.-]+\.(js|css))")re");
  std::set<std::string> chunks;
  for (std::sregex_iterator it(main->body.begin(), main->body.end(), chunk), end; it != end; ++it)
    chunks.insert("/" + (*it)[1].str());
  EXPECT_GE(chunks.size(), 8u);
  for (const auto& path : chunks) EXPECT_NE(store.find(path), nullptr) << path;
}

TEST(AppCommands, UpdaterFlagAndOpener) {
  test::HostFixture fx;
  shell::register_app_commands(fx.host());
  update::set_enabled(false);
  EXPECT_EQ(fx.call("updater_enabled").value(), false);
  update::set_enabled(true);
  EXPECT_EQ(fx.call("updater_enabled").value(), true);
  update::set_enabled(false);

  EXPECT_TRUE(fx.call("open_external_url", {{"url", "https://example.org/a"}}).ok());
  fx.platform().fail_open_url_with("no handler for this address");
  auto failed = fx.call("open_external_url", {{"url", "https://example.org/b"}});
  EXPECT_EQ(
      failed.error().dump(),
      R"({"code":"open_url","message":"Could not open the page: no handler for this address"})");
  fx.platform().fail_open_url_with(std::nullopt);

  // Addresses that would run or read something locally never reach the opener.
  auto refused = fx.call("open_external_url", {{"url", "file:///etc/passwd"}});
  EXPECT_EQ(refused.error()["code"], "open_url");
  int opened = 0;
  for (const auto& e : fx.platform().log())
    if (e["call"] == "opener.open_url") ++opened;
  EXPECT_EQ(opened, 2);

  auto missing = fx.call("open_external_url", Json::object());
  EXPECT_EQ(missing.error(),
            "invalid args `url` for command `open_external_url`: command open_external_url missing "
            "required key url");
}

namespace {
bool logged_call(const Json& log, const std::string& call) {
  for (const auto& e : log)
    if (e["call"] == call) return true;
  return false;
}

// How a start-up run reaches the end of its setup step.
enum class Then {
  FirstFrame,  // the main window's page marks its first frame
  Capture,     // a capture is asked for before any frame
  Nothing,     // no page paints (a hidden main window): the step finishes on its own
  ListWhole,   // the first frame, then the memo list drawn whole
};

// Runs the whole start-up on the headless platform until the setup step has finished, then
// stops. `before` gets whether the capture panel existed once the main window did.
Json run_startup(const std::string& identifier, Then then = Then::FirstFrame,
                 bool* before = nullptr, bool* after_first_frame = nullptr,
                 bool* after_list = nullptr) {
  platform::HeadlessPlatform p;
  shell::RunOptions options;
  options.identifier = identifier;
  options.memory_keychain = true;
  options.on_host_ready = [&p, then, before, after_first_frame, after_list](Host& host) {
    // Queued behind the loop's start: the main window exists.
    p.loop().post_to_main([&p, &host, then, before, after_first_frame, after_list] {
      if (before) *before = p.windows().exists("capture");
      if (then == Then::FirstFrame || then == Then::ListWhole)
        (void)host.invoke_sync("main", "mark_startup", {{"name", "firstFrame"}});
      // Queued behind what the first frame's mark queued.
      if (then == Then::ListWhole)
        p.loop().post_to_main([&p, &host, after_first_frame, after_list] {
          if (after_first_frame) *after_first_frame = p.windows().exists("capture");
          (void)host.invoke_sync("main", "mark_startup", {{"name", "listWhole"}});
          p.loop().post_to_main([&p, after_list] {
            if (after_list) *after_list = p.windows().exists("capture");
          });
        });
      if (then == Then::Capture)
        (void)host.invoke_sync("main", "trigger_capture_command", Json::object());
      std::thread([&p] {
        for (int i = 0;
             i < 500 && !(p.windows().exists("capture") && logged_call(p.log(), "tray.create"));
             ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p.loop().post_to_main([&p] { p.loop().exit(0); });
      }).detach();
    });
  };
  EXPECT_EQ(shell::run_with(p, options), 0);
  return p.log();
}

bool logged(const Json& log, const std::string& call, const std::string& label) {
  for (const auto& e : log)
    if (e["call"] == call && e.value("label", "") == label) return true;
  return false;
}

// Where the first `call` (of `label`, when given) stands in the log; -1 when absent.
int position(const Json& log, const std::string& call, const std::string& label = "") {
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i]["call"] == call && (label.empty() || log[i].value("label", "") == label))
      return static_cast<int>(i);
  return -1;
}
}  // namespace

// The main window's page starts loading before the capture panel, the menu, the tray and the
// control socket are built, and those follow its first frame, a capture asked for before it,
// or, when no page paints, a moment later; with no workspace the main window shows at once.
TEST(Startup, TheRestOfTheSetupFollowsTheMainWindowsFirstFrame) {
  for (Then then : {Then::FirstFrame, Then::Capture, Then::Nothing}) {
    SCOPED_TRACE(static_cast<int>(then));
    shell::reset_startup_marks_for_tests();
    test::TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    bool panel_before = true;
    Json log = run_startup("com.example.startup", then, &panel_before);
    EXPECT_FALSE(panel_before);
    const int main = position(log, "window.create", "main");
    const int shown = position(log, "window.show", "main");
    const int panel = position(log, "window.create", "capture");
    ASSERT_GE(main, 0);
    ASSERT_GT(panel, 0);
    EXPECT_LT(main, shown);
    EXPECT_LT(shown, panel);
    EXPECT_LT(panel, position(log, "menu.set_app_menu"));
    EXPECT_LT(panel, position(log, "tray.create"));
    // A capture asked for before the panel existed still shows it, once its page is there.
    if (then == Then::Capture) {
      EXPECT_LT(panel, position(log, "window.load_page", "capture"));
    }
  }
}

// With a workspace, the rest of the setup waits for the memo list drawn whole: built at the
// first frame, it would hold the main thread while the list's reads are answered.
TEST(Startup, WithAWorkspaceTheRestOfTheSetupFollowsTheWholeList) {
  shell::reset_startup_marks_for_tests();
  test::TempDir home;
  setenv("HOME", home.str().c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  auto ws = home / "ws";
  std::filesystem::create_directories(ws);
  test::write_file(
      home / "data" / "com.example.startup" / "config.json",
      R"({"activePath": ")" + ws.string() + R"(", "knownPaths": [], "onboardingCompleted": true})");
  bool after_first_frame = true, after_list = false;
  Json log =
      run_startup("com.example.startup", Then::ListWhole, nullptr, &after_first_frame, &after_list);
  EXPECT_FALSE(after_first_frame) << "built at the first frame";
  EXPECT_TRUE(after_list) << "not built at the list's mark";
  EXPECT_TRUE(logged(log, "tray.create", ""));
}

TEST(Startup, FailedMigrationStillBringsUpBothWindows) {
  test::TempDir home;
  setenv("HOME", home.str().c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  auto ws = home / "ws";
  test::write_file(ws / "quenlow.db", "this is not a database, and no migration can run on it");
  test::write_file(
      home / "data" / "com.example.startup" / "config.json",
      R"({"activePath": ")" + ws.string() + R"(", "knownPaths": [], "onboardingCompleted": true})");

  ::testing::internal::CaptureStderr();
  Json log = run_startup("com.example.startup");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[migrations] failed to migrate active workspace: "), std::string::npos)
      << err;
  EXPECT_TRUE(logged(log, "window.create", "main"));
  EXPECT_TRUE(logged(log, "window.create", "capture"));
  // A workspace is active: the interface decides when to show the main window.
  EXPECT_FALSE(logged(log, "window.show", "main"));
}

TEST(Startup, NoWorkspaceShowsTheMainWindow) {
  test::TempDir home;
  setenv("HOME", home.str().c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  Json log = run_startup("com.example.startup");
  EXPECT_TRUE(logged(log, "window.show", "main"));
  EXPECT_TRUE(logged(log, "window.focus", "main"));
}

TEST(AppCommands, StartupMarksKeepTheMainWindowsFirstOfEach) {
  test::HostFixture fx;
  shell::register_app_commands(fx.host());
  shell::reset_startup_marks_for_tests();
  auto file = std::filesystem::temp_directory_path() /
              ("quenlow-startup-marks-" + std::to_string(getpid()));
  std::filesystem::remove(file);
  ::setenv("QUENLOW_STARTUP_MARKS_FILE", file.c_str(), 1);
  auto mark = [&](const std::string& name, const std::string& label = "main") {
    return fx.call("mark_startup", {{"name", name}}, label);
  };

  // The capture panel's page paints too, but it is not the main window.
  ASSERT_TRUE(mark("firstFrame", "capture").ok());
  EXPECT_FALSE(shell::startup_mark_ns("firstFrame"));
  EXPECT_FALSE(std::filesystem::exists(file));

  auto before = std::chrono::steady_clock::now().time_since_epoch().count();
  ASSERT_TRUE(mark("firstFrame").ok());
  auto first = shell::startup_mark_ns("firstFrame");
  ASSERT_TRUE(first);
  EXPECT_GE(*first, before);
  ASSERT_TRUE(mark("firstFrame").ok());
  EXPECT_EQ(shell::startup_mark_ns("firstFrame"), first);
  ASSERT_TRUE(fx.call("mark_startup", {{"name", "listHead"}, {"pageMs", 812.5}}).ok());
  EXPECT_FALSE(mark("somethingElse").ok());
  EXPECT_FALSE(shell::startup_mark_ns("listWhole"));

  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto written = Json::parse(text);
  EXPECT_EQ(written["firstFrame"].get<std::int64_t>(), *first);
  EXPECT_EQ(written["listHead"].get<std::int64_t>(), *shell::startup_mark_ns("listHead"));
  EXPECT_EQ(written["listHeadPageMs"], 812.5);
  EXPECT_FALSE(written.contains("firstFramePageMs"));
  EXPECT_FALSE(written.contains("listWhole"));

  ::unsetenv("QUENLOW_STARTUP_MARKS_FILE");
  std::filesystem::remove(file);
  shell::reset_startup_marks_for_tests();
}
