// The shell on the desktop backend under a real X server and a private session bus: the
// capture panel's window state, the tray item as a status-notifier host sees it (its menu
// read and clicked over D-Bus), the application menu and its actions, a deep link handed over
// as a second launch does, and a notification delivered to a mock notification server whose
// click reaches both pages.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "shell/app_commands.h"
#include "shell/config.h"
#include "shell/menus.h"
#include "shell/notifications.h"
#include "shell/quick_capture.h"
#include "shell/startup.h"
#include "shell/setup.h"
#include "shell/windows.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/services/deep_link.h"
#include "platform/services/global_shortcut.h"
#include "platform/services/notification.h"
#include "support/desktop.h"
#include "support/testing.h"

namespace {

using namespace std::chrono_literals;
using quenlow::Args;
using quenlow::CallContext;
using quenlow::Host;
using quenlow::Json;
using quenlow::Outcome;
using quenlow::Runs;
using quenlow::platform::GtkOptions;
using quenlow::platform::GtkPlatform;
using quenlow::platform::Page;
using quenlow::test::send_to_socket;

// ---------------------------------------------------------------------------------------------
// The display, a private session bus and the mock services on it.

using quenlow::test::spawn;

// Opened on first use and then shared, so the bus address must be in the environment before the
// first call; SetUp starts the bus before it waits for any name. The message-bus flag makes GDBus
// register with the daemon, without which method calls by bus name would not be routed.
GDBusConnection* bus() {
  static GDBusConnection* connection = [] {
    // A connection of our own, apart from the one the application uses: it plays the desktop.
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return c;
  }();
  return connection;
}

// A method call on the test's connection; the answer, or nothing (the error in `why`).
std::optional<GVariant*> call(const std::string& name, const std::string& path,
                              const std::string& iface, const std::string& method, GVariant* args,
                              std::string* why = nullptr) {
  // Blocks the calling thread for up to 20 seconds. A floating `args` is taken over by the call,
  // so callers pass a new variant each time and do not release it; the answer, when there is one,
  // belongs to the caller.
  GError* error = nullptr;
  GVariant* answer =
      g_dbus_connection_call_sync(bus(), name.c_str(), path.c_str(), iface.c_str(), method.c_str(),
                                  args, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  if (!answer) {
    if (why) *why = error ? error->message : "no answer";
    if (error) g_error_free(error);
    return std::nullopt;
  }
  return answer;
}

bool wait_for_name(const std::string& name, std::chrono::seconds timeout = 30s) {
  // Polls NameHasOwner every 50 ms, and a failed call just counts as not there yet. The deadline
  // is tested between tries, so one slow call can stretch the wait beyond `timeout`.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner", g_variant_new("(s)", name.c_str()))) {
      // The "b" format writes a gboolean, which is an int; a C++ bool here would be overrun.
      gboolean has = FALSE;
      g_variant_get(*r, "(b)", &has);
      g_variant_unref(*r);
      if (has) return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The control interface python-dbusmock adds to its objects: the tests use it to add methods and
// properties, list received calls and emit signals.
constexpr const char* kMock = "org.freedesktop.DBus.Mock";
constexpr const char* kPython = "/usr/bin/python3";  // the system's, which has dbusmock

// Runs once before the tests. The bus has to exist before the mocks are started, and both mocks
// must own their names before they are configured or the application looks for them.
class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(quenlow::test::ensure_display("1600x1000x24")) << "Xvfb did not start";
    // Always a bus of our own: the names claimed here must not meet other tests' names.
    ASSERT_TRUE(quenlow::test::ensure_session_bus(true)) << "dbus-daemon did not start";
    // The tray image is written to the user's runtime folder: ours, removed afterwards.
    setenv("XDG_RUNTIME_DIR", runtime_.str().c_str(), 1);

    // The server announces actions and body markup, which matches the escaped body and the
    // "default" action the first test expects to receive.
    ASSERT_GT(spawn({kPython, "-m", "dbusmock", "--template", "notification_daemon", "-p",
                     R"({"capabilities": "body body-markup actions"})"}),
              0);
    // The three arguments are bus name, object path and interface. The object starts without
    // methods, so the watcher's own are added below once the name is up.
    ASSERT_GT(spawn({kPython, "-m", "dbusmock", kWatcher, kWatcherPath, kWatcher}), 0);
    ASSERT_TRUE(wait_for_name(kNotifications)) << "no mock notification server";
    ASSERT_TRUE(wait_for_name(kWatcher)) << "no mock status-notifier watcher";
    // What a status-notifier watcher offers: registration, and a host that shows items.
    for (const char* method : {"RegisterStatusNotifierItem", "RegisterStatusNotifierHost"}) {
      // The arguments are interface, name, input signature, output signature and code. An empty
      // interface means the one given at start, and empty code does nothing; the call is still
      // recorded, which is what mock_calls reads.
      ASSERT_TRUE(call(kWatcher, kWatcherPath, kMock, "AddMethod",
                       g_variant_new("(sssss)", "", method, "s", "", "")));
    }
    // A watcher without a registered host tells applications that nobody shows their items, so
    // this has to be true before the application starts.
    ASSERT_TRUE(call(
        kWatcher, kWatcherPath, kMock, "AddProperty",
        g_variant_new("(ssv)", "", "IsStatusNotifierHostRegistered", g_variant_new_boolean(TRUE))));
    ASSERT_TRUE(call(kWatcher, kWatcherPath, kMock, "AddProperty",
                     g_variant_new("(ssv)", "", "ProtocolVersion", g_variant_new_int32(0))));
    ASSERT_TRUE(call(kWatcher, kWatcherPath, kMock, "AddProperty",
                     g_variant_new("(ssv)", "", "RegisteredStatusNotifierItems",
                                   g_variant_new_strv(nullptr, 0))));
  }

 private:
  quenlow::test::TempDir runtime_;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it is not deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// The calls a mock received of `method`, each as its arguments.
std::vector<GVariant*> mock_calls(const char* name, const char* path, const std::string& method) {
  // Returns an empty list both when no such call came and when the mock did not answer, so callers
  // poll it through eventually. The variants in the list belong to the caller.
  std::vector<GVariant*> out;
  auto r = call(name, path, kMock, "GetCalls", nullptr);
  if (!r) return out;
  GVariantIter* iter = nullptr;
  g_variant_get(*r, "(a(tsav))", &iter);
  guint64 when = 0;
  const gchar* m = nullptr;
  GVariant* args = nullptr;
  // "&s" lends a pointer into the answer, while "@av" hands out a reference of its own. So the
  // arguments of other methods are released at once, and the method name is used only while the
  // answer is held.
  while (g_variant_iter_next(iter, "(t&s@av)", &when, &m, &args)) {
    if (method == m)
      out.push_back(args);
    else
      g_variant_unref(args);
  }
  g_variant_iter_free(iter);
  g_variant_unref(*r);
  return out;
}

// Runs `pred` on the calling thread every 50 ms until it holds or the time is up. Predicates may
// keep what they fetched in a captured variable, so the last try's data is there after the wait
// even when it failed.
template <class Pred>
bool eventually(Pred pred, std::chrono::seconds timeout = 30s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The menu of a dbusmenu object: each child's id and label.
std::vector<std::pair<int, std::string>> dbusmenu_items(const std::string& name,
                                                        const std::string& path) {
  // Lists only the first level of the menu, in its order; a failed call gives an empty list.
  std::vector<std::pair<int, std::string>> out;
  const gchar* props[] = {"label", nullptr};
  // Parent 0 is the menu's root, depth -1 asks for all levels, and only the label property is
  // wanted.
  auto r = call(name, path, "com.canonical.dbusmenu", "GetLayout",
                g_variant_new("(ii^as)", 0, -1, props));
  if (!r) return out;
  // The answer is a revision followed by the layout, and a layout is id, properties and children,
  // hence index 1 here and index 2 next.
  GVariant* layout = g_variant_get_child_value(*r, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Children are an array of variants, so each one is unboxed before its id and properties can
    // be read.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    properties = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    std::string text;
    // The label is lent by `properties`, so it is copied into `text` before that is released. An
    // item without a label, such as a separator, keeps an empty text.
    if (g_variant_lookup(properties, "label", "&s", &label)) text = label;
    out.emplace_back(id, text);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(*r);
  return out;
}

// Every label of a menu exported by GApplication (org.gtk.Menus), in the order given.
std::vector<std::string> exported_labels(const std::string& name, const std::string& path) {
  std::vector<std::string> out;
  GVariantBuilder groups;
  g_variant_builder_init(&groups, G_VARIANT_TYPE("au"));
  // Start answers only for the groups it is asked about, so groups 0 to 7 are requested; submenus
  // are exported in groups of their own.
  for (guint32 g = 0; g < 8; ++g) g_variant_builder_add(&groups, "u", g);
  auto r = call(name, path, "org.gtk.Menus", "Start", g_variant_new("(au)", &groups));
  if (!r) return out;
  GVariantIter* menus = nullptr;
  g_variant_get(*r, "(a(uuaa{sv}))", &menus);
  guint32 group = 0, menu = 0;
  GVariantIter* items = nullptr;
  // Each entry is a group, a menu number within it and that menu's items. The iterator for the
  // items is new on every round and is freed after the inner loop.
  while (g_variant_iter_next(menus, "(uuaa{sv})", &group, &menu, &items)) {
    GVariant* item = nullptr;
    while ((item = g_variant_iter_next_value(items))) {
      const gchar* label = nullptr;
      // Items that only link to a section have no label and are skipped.
      if (g_variant_lookup(item, "label", "&s", &label)) out.emplace_back(label);
      g_variant_unref(item);
    }
    g_variant_iter_free(items);
  }
  g_variant_iter_free(menus);
  g_variant_unref(*r);
  return out;
}

// ---------------------------------------------------------------------------------------------

// What the pages reported.
class Probe {
 public:
  // Called on the main thread while the driver waits on its own, so the lock guards the list.
  // Reports are never removed: one that arrives before anybody waits for it still counts.
  void add(Json entry) {
    std::lock_guard lock(m_);
    entries_.push_back(std::move(entry));
    cv_.notify_all();
  }
  // Whether `n` reports of `what` from `label` arrived within the time-out; the last of them.
  std::optional<Json> wait(const std::string& label, const std::string& what, std::size_t n = 1,
                           std::chrono::seconds timeout = 60s) {
    std::unique_lock lock(m_);
    std::optional<Json> last;
    // The predicate runs before the first sleep and after each wake-up, with the lock held, so no
    // report can slip between the check and the wait.
    cv_.wait_for(lock, timeout, [&] {
      std::size_t seen = 0;
      for (const auto& e : entries_)
        if (e["label"] == label && e["what"] == what) {
          ++seen;
          last = e["value"];
        }
      return seen >= n;
    });
    // Counted again because `last` may be set by fewer than `n` reports, and those must still be
    // answered as nothing.
    std::size_t seen = 0;
    for (const auto& e : entries_) seen += e["label"] == label && e["what"] == what;
    return seen >= n ? last : std::nullopt;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Json> entries_;
};

// The pages report what they saw through this command.
void add_test_report(Host& host, Probe& probe) {
  // The label comes from the call's context, not from the page's arguments, so reports of the two
  // windows running the same script can be told apart.
  host.commands().add(
      "test_report", Runs::Main, [&probe](const Args& a, CallContext& ctx) -> Outcome {
        probe.add({{"label", ctx.label}, {"what", a.text("what")}, {"value", a.any("value")}});
        return quenlow::done();
      });
}

const char* const kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<script src="/page.js"></script></body></html>)HTML";

// The script is an asset of its own: pages run no inline script.
const char* const kPageScript = R"JS(const q = window.__QUENLOW__;
for (const name of ["capture://start", "capture://context", "notification://clicked"])
  q.listen(name, (payload) => q.invoke("test_report", { what: name, value: payload }));
// As the panel's own page says once it listens.
if (q.label === "capture") q.invoke("capture_panel_ready", {});
q.invoke("window_see_through", {}).then(
  (v) => q.invoke("test_report", { what: "seeThrough", value: v }),
  (e) => q.invoke("test_report", { what: "seeThrough", value: String(e) }));
q.invoke("test_report", { what: "ready", value: q.label });
)JS";

// Lets the driver thread touch windows, which belong to the main thread. It blocks until `fn` has
// run there, which is what makes passing `fn` and its captures by reference work. `fn` must return
// a value, and the main loop must be running or the wait does not end.
template <class F>
auto on_main(GtkPlatform& p, F fn) -> decltype(fn()) {
  std::promise<decltype(fn())> done;
  auto result = done.get_future();
  p.loop().post_to_main([&] { done.set_value(fn()); });
  return result.get();
}

// Turns an application id into the path its objects are exported under: "com.quenlow.test" becomes
// "/com/quenlow/test".
std::string object_path_of(const std::string& app_id) {
  std::string path = "/" + app_id;
  for (auto& c : path)
    if (c == '.') c = '/';
  return path;
}

// The main thread runs the application's loop while a driver thread plays the desktop and the
// user. The driver puts what it sees into `seen`, and the checks come after both have ended, so a
// failed step shows up beside all the others. The steps build on each other: reports add up over
// the whole test, and the last step quits the application.
TEST(ShellOnTheDesktop, PanelTrayMenuDeepLinkAndNotifications) {
  quenlow::test::TempDir dir;
  // The process id keeps the application's bus name distinct between runs, as a second instance
  // under the same name would hand over to the first.
  const std::string identifier = "com.quenlow.test.shell" + std::to_string(getpid());
  const std::string socket_path = (dir / "control.sock").string();
  GtkPlatform platform(identifier, GtkOptions{true, false});
  Host host(platform, quenlow::shell::command_allowed);
  Probe probe;
  add_test_report(host, probe);
  quenlow::services::register_deep_link(host, {"quenlow"});
  quenlow::services::register_notification(host);
  quenlow::shell::register_capture_commands(host);
  quenlow::shell::register_menu_commands(host);
  quenlow::shell::register_notification_commands(host);
  quenlow::shell::register_app_commands(host);
  // Every path but the script's gets the same document, so both windows run the same page and
  // differ only by their label.
  platform.attach(host, [](const std::string& path) {
    if (path == "/page.js") return std::optional<Page>(Page{kPageScript, "text/javascript"});
    return std::optional<Page>(Page{kPage, "text/html"});
  });
  platform.windows().set_data_dir((dir / "web").string());
  platform.windows().on_close_requested([](const std::string&) { return false; });

  Json seen = Json::object();
  std::thread driver([&] {
    // Status 3 marks a driver that gave up early. The full run ends through the tray's "Quit" with
    // 0, so the status tells the two apart.
    auto finish = [&] { platform.loop().exit(3); };
    if (!probe.wait("main", "ready") || !probe.wait("capture", "ready")) return finish();
    const std::string app_id = platform.application_id();
    const std::string app_path = object_path_of(app_id);

    // The control socket brings the panel up: its page hears the start and the context.
    seen["socketSent"] = send_to_socket(socket_path, "capture\n");
    seen["start"] = probe.wait("capture", "capture://start").has_value();
    if (auto context = probe.wait("capture", "capture://context")) seen["context"] = *context;
    // A missing window becomes a null value, which fails the comparisons below without stopping
    // the driver.
    seen["panel"] = on_main(platform, [&] {
      return platform.introspection().window_properties("capture").value_or(Json());
    });
    // Asked of the screen and not assumed, because a bare X server has no compositor; the
    // transparency checks compare with this value.
    seen["composited"] = on_main(platform, [] {
      return static_cast<bool>(gdk_screen_is_composited(gdk_screen_get_default()));
    });
    seen["seeThroughCapture"] = probe.wait("capture", "seeThrough").value_or(Json());
    seen["seeThroughMain"] = probe.wait("main", "seeThrough").value_or(Json());

    // The tray item as a status-notifier host sees it.
    std::vector<GVariant*> registered;
    // Registration happens in its own time after start-up, so the watcher's log is polled. Each
    // try replaces the list, and its size is checked later: the item must register exactly once.
    eventually([&] {
      return !(registered = mock_calls(kWatcher, kWatcherPath, "RegisterStatusNotifierItem"))
                  .empty();
    });
    seen["registrations"] = registered.size();
    if (registered.empty()) return finish();
    // The mock logs arguments as an array of variants, so the string sits inside one more box.
    GVariant* arg = g_variant_get_variant(g_variant_get_child_value(registered[0], 0));
    std::string item = g_variant_get_string(arg, nullptr);
    // The item names its object path (or its bus name); it lives on the application's connection.
    std::string item_path = item.rfind("/", 0) == 0 ? item : "/StatusNotifierItem";
    std::string item_name = app_id;
    std::string why;
    auto props = call(item_name, item_path, "org.freedesktop.DBus.Properties", "GetAll",
                      g_variant_new("(s)", "org.kde.StatusNotifierItem"), &why);
    if (!props) {
      seen["itemError"] = why;
      return finish();
    }
    // GetAll answers a tuple holding one dictionary. The strings looked up in it are lent, so they
    // are copied and not freed.
    GVariant* dict = g_variant_get_child_value(*props, 0);
    const gchar* text = nullptr;
    if (g_variant_lookup(dict, "Id", "&s", &text)) seen["trayId"] = text;
    if (g_variant_lookup(dict, "IconName", "&s", &text)) seen["trayIcon"] = text;
    if (g_variant_lookup(dict, "IconThemePath", "&s", &text)) seen["trayIconPath"] = text;
    std::string menu_path;
    // The menu is typed as an object path, and a lookup with "&s" would not match it.
    if (g_variant_lookup(dict, "Menu", "&o", &text)) menu_path = text;
    // Set to an empty list first, so that an empty menu is recorded as [] and not as null.
    seen["trayItems"] = Json::array();
    for (const auto& [id, label] : dbusmenu_items(item_name, menu_path))
      seen["trayItems"].push_back(label);

    // The interface reports the capture shortcut: the item's text follows.
    seen["shortcut"] =
        host.invoke_sync("main", "set_capture_menu_shortcut", {{"keys", " Ctrl+Shift+K "}}).ok();
    // The new text reaches the exported menu later than the command's answer, so it is polled. The
    // keys were sent with a space on either side, and the label is expected without them.
    eventually(
        [&] {
          auto items = dbusmenu_items(item_name, menu_path);
          return !items.empty() && items[0].second == "Capture  (Ctrl+Shift+K)";
        },
        10s);
    // Read once more after the wait, so that a time-out records the label that was really there.
    auto items = dbusmenu_items(item_name, menu_path);
    seen["captureItem"] = items.empty() ? "" : items[0].second;

    // "Show Window", clicked in the host's menu.
    for (const auto& [id, label] : items)
      if (label == "Show Window")
        call(item_name, menu_path, "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    // A window that does not exist counts as not visible, so the wait goes on until "main" is
    // really shown.
    seen["mainShown"] = eventually(
        [&] {
          return on_main(platform,
                         [&] { return platform.windows().is_visible("main").value_or(false); });
        },
        10s);

    // The application menu as GApplication exports it, and its actions.
    seen["menuLabels"] = exported_labels(app_id, app_path + "/menus/menubar");
    // Activate takes the action's name, an array with at most one parameter, and platform data.
    // "about" has no parameter, so both containers stay empty.
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
    GVariantBuilder no_data;
    g_variant_builder_init(&no_data, G_VARIANT_TYPE("a{sv}"));
    call(app_id, app_path, "org.gtk.Actions", "Activate",
         g_variant_new("(sava{sv})", "about", &none, &no_data));
    // The dialog is looked up among the toplevel windows of this process, on the main thread, and
    // must carry the expected version and program name as well as be visible.
    seen["about"] = eventually(
        [&] {
          return on_main(platform, [] {
            bool found = false;
            GList* windows = gtk_window_list_toplevels();
            for (GList* l = windows; l; l = l->next)
              if (GTK_IS_ABOUT_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = std::string(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(l->data))) ==
                            "0.1.535" &&
                        std::string(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(l->data))) ==
                            "Quenlow";
            // GTK hands over the list but not the windows in it, so only the list is freed.
            g_list_free(windows);
            return found;
          });
        },
        10s);

    // A deep link, handed over as a second launch of the application hands it.
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", "quenlow://capture?from=test");
    // Building the previous call's arguments used this builder up, so it is started again before
    // it is passed once more.
    g_variant_builder_init(&no_data, G_VARIANT_TYPE("a{sv}"));
    seen["opened"] = call(app_id, app_path, "org.freedesktop.Application", "Open",
                          g_variant_new("(asa{sv})", &uris, &no_data), &why)
                         .has_value();
    if (!seen["opened"].get<bool>()) seen["openError"] = why;
    // The socket's "capture" already caused one start, so the deep link's own is the second.
    seen["deepLinkCapture"] = probe.wait("capture", "capture://start", 2).has_value();

    // A notification reaches the server, escaped for its markup; its click reaches both pages.
    seen["permission"] =
        host.invoke_sync("main", "plugin:notification|is_permission_granted", Json::object())
            .value();
    seen["sent"] =
        host.invoke_sync("main", "send_app_notification",
                         {{"title", "Draft from Claude"}, {"body", "Notes - 2 memos & <1> link"}})
            .ok();
    std::vector<GVariant*> notified;
    // The command answers without telling whether the server has been reached, so the server's log
    // is polled for the call.
    eventually([&] {
      return !(notified = mock_calls(kNotifications, kNotificationsPath, "Notify")).empty();
    });
    seen["notified"] = notified.size();
    if (!notified.empty()) {
      // Notify's arguments are, from 0: application name, replaced id, icon, summary, body,
      // actions. Summary and body are therefore 3 and 4, and the actions below are 5.
      auto arg_text = [&](int i) {
        GVariant* v = g_variant_get_variant(g_variant_get_child_value(notified[0], i));
        return std::string(g_variant_get_string(v, nullptr));
      };
      seen["summary"] = arg_text(3);
      seen["body"] = arg_text(4);
      GVariant* actions = g_variant_get_variant(g_variant_get_child_value(notified[0], 5));
      // The list alternates action keys and their labels, so the check later searches it for
      // "default", the key of a click on the notification itself.
      seen["actions"] = Json::array();
      for (gsize i = 0; i < g_variant_n_children(actions); ++i) {
        GVariant* a = g_variant_get_child_value(actions, i);
        seen["actions"].push_back(g_variant_get_string(a, nullptr));
      }
      // The mock numbers notifications from 1.
      GVariantBuilder signal_args;
      // ActionInvoked carries the notification's id and the action's key, signature "us", and
      // EmitSignal wants each value boxed in a variant.
      g_variant_builder_init(&signal_args, G_VARIANT_TYPE("av"));
      g_variant_builder_add(&signal_args, "v", g_variant_new_uint32(1));
      g_variant_builder_add(&signal_args, "v", g_variant_new_string("default"));
      call(kNotifications, kNotificationsPath, kMock, "EmitSignal",
           g_variant_new("(sssav)", "", "ActionInvoked", "us", &signal_args));
      // The signal is sent once, yet both windows must report it.
      seen["clickMain"] = probe.wait("main", "notification://clicked").has_value();
      seen["clickCapture"] = probe.wait("capture", "notification://clicked").has_value();
    }

    // "Hide Quenlow", then the tray's "Quit" ends the application with status 0.
    g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
    g_variant_builder_init(&no_data, G_VARIANT_TYPE("a{sv}"));
    call(app_id, app_path, "org.gtk.Actions", "Activate",
         g_variant_new("(sava{sv})", "hide", &none, &no_data));
    // Here a missing window counts as visible, the reverse of the wait for "Show Window", so only
    // windows that exist and are hidden satisfy it.
    seen["hidden"] = eventually(
        [&] {
          return on_main(platform, [&] {
            return !platform.windows().is_visible("main").value_or(true) &&
                   !platform.windows().is_visible("capture").value_or(true);
          });
        },
        10s);
    // The menu is read again, so the click uses the ids that are valid now. The driver does not
    // stop the loop itself on this path: status 0 has to come from "Quit".
    for (const auto& [id, label] : dbusmenu_items(item_name, menu_path))
      if (label == "Quit")
        call(item_name, menu_path, "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  });

  bool setup_ok = false;
  // Returns the status given to exit once the loop ends. The function passed in does the start-up
  // work: the main window is created first, then the setup brings the capture panel and the
  // services.
  int status = platform.loop().run([&] {
    auto created = platform.windows().create(quenlow::shell::build_config(identifier).main_window);
    auto setup = quenlow::shell::run_setup(host, {socket_path, false, true});
    // As the main window's first frame does.
    quenlow::shell::finish_setup(host);
    // Status 4 marks a failed start. The driver may still be waiting for the pages then, so
    // joining it can take until its time-out.
    setup_ok = created.ok() && setup.ok();
    if (!setup_ok) platform.loop().exit(4);
  });
  // Joined before the setup is ended and before `seen` is read, as the driver uses the host and
  // platform and fills `seen` without a lock.
  driver.join();
  quenlow::shell::end_setup(host);

  EXPECT_TRUE(setup_ok);
  EXPECT_EQ(status, 0) << seen.dump(2);

  EXPECT_EQ(seen["socketSent"], true);
  EXPECT_EQ(seen["start"], true);
  EXPECT_EQ(seen["context"]["kind"], "error");
  const Json& panel = seen["panel"];
  EXPECT_EQ(panel["visible"], true);
  EXPECT_EQ(panel["width"], 680);
  EXPECT_EQ(panel["height"], 200);
  EXPECT_EQ(panel["decorated"], false);
  EXPECT_EQ(panel["keepAbove"], true);
  EXPECT_EQ(panel["sticky"], true);
  EXPECT_EQ(panel["skipTaskbar"], true);
  // See-through only where a compositor blends windows.
  EXPECT_EQ(panel["transparent"], seen["composited"]);
  // The pages are told: without a compositor the panel's page fills its opaque window.
  EXPECT_EQ(seen["seeThroughCapture"], seen["composited"]);
  EXPECT_EQ(seen["seeThroughMain"], false);

  EXPECT_EQ(seen["registrations"], 1);
  EXPECT_EQ(seen["trayId"], "corvel-tray");
  EXPECT_EQ(seen["trayIcon"], "corvel-tray");
  EXPECT_EQ(seen["trayItems"], Json::parse(R"(["Capture","Show Window","Quit"])"));
  EXPECT_EQ(seen["shortcut"], true);
  EXPECT_EQ(seen["captureItem"], "Capture  (Ctrl+Shift+K)");
  EXPECT_EQ(seen["mainShown"], true);

  EXPECT_EQ(seen["menuLabels"],
            Json::parse(R"(["Quenlow","About Quenlow","Hide Quenlow","Quit Quenlow"])"));
  EXPECT_EQ(seen["about"], true);
  EXPECT_EQ(seen["opened"], true);
  EXPECT_EQ(seen["deepLinkCapture"], true);

  EXPECT_EQ(seen["permission"], true);
  EXPECT_EQ(seen["sent"], true);
  EXPECT_EQ(seen["notified"], 1);
  EXPECT_EQ(seen["summary"], "Draft from Claude");
  // Sent as "Notes - 2 memos & <1> link": the ampersand and both angle brackets must arrive as
  // entities, since the server reads the body as markup.
  EXPECT_EQ(seen["body"], "Notes - 2 memos &amp; &lt;1&gt; link");
  EXPECT_NE(std::find(seen["actions"].begin(), seen["actions"].end(), "default"),
            seen["actions"].end());
  EXPECT_EQ(seen["clickMain"], true);
  EXPECT_EQ(seen["clickCapture"], true);
  EXPECT_EQ(seen["hidden"], true);
}

// What the main window's interface does with the capture shortcut: register it with the
// platform and open the quick capture on each press.
const char* const kShortcutPage =
    R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<script src="/shortcut.js"></script></body></html>)HTML";
// Served as a script of its own: the pages' policy runs no inline script.
const char* const kShortcutScript = R"JS(const q = window.__QUENLOW__;
q.listen("capture://start", () => q.invoke("test_report", { what: "capture://start", value: null }));
if (q.label === "main") {
  q.listen("global-shortcut://event", (event) => {
    q.invoke("test_report", { what: "pressed", value: event });
    if (event.state === "Pressed") q.invoke("trigger_capture_command");
  });
  q.invoke("plugin:global-shortcut|register", { shortcuts: ["CommandOrControl+Shift+K"] }).then(
    () => q.invoke("test_report", { what: "registered", value: true }),
    (e) => q.invoke("test_report", { what: "registered", value: String(e) }));
}
q.invoke("test_report", { what: "ready", value: q.label });
)JS";

// Follows one key press all the way: the main page registers the shortcut, the X server gets the
// keys, the page hears the event and asks for the capture, and the panel appears and reports its
// start.
TEST(ShellOnTheDesktop, RegisteredGlobalShortcutPressedOpensTheCapturePanel) {
  quenlow::test::TempDir dir;
  const std::string identifier = "com.quenlow.test.shortcut" + std::to_string(getpid());
  GtkPlatform platform(identifier, GtkOptions{true, false});
  Host host(platform, quenlow::shell::command_allowed);
  Probe probe;
  add_test_report(host, probe);
  quenlow::services::register_global_shortcut(host);
  quenlow::shell::register_capture_commands(host);
  quenlow::shell::register_menu_commands(host);
  platform.attach(host, [](const std::string& path) {
    if (path == "/shortcut.js")
      return std::optional<Page>(Page{kShortcutScript, "text/javascript"});
    return std::optional<Page>(Page{kShortcutPage, "text/html"});
  });
  platform.windows().set_data_dir((dir / "web").string());
  platform.windows().on_close_requested([](const std::string&) { return false; });

  Json seen = Json::object();
  std::thread driver([&] {
    // The status is 0 on an early return too. A step that was not reached leaves its entry null in
    // `seen`, and the checks fail on that.
    auto finish = [&] { platform.loop().exit(0); };
    if (!probe.wait("main", "ready") || !probe.wait("capture", "ready")) return finish();
    auto registered = probe.wait("main", "registered");
    // Holds true, the page's error text, or "no answer" after a time-out, so the failure message
    // shows which of them happened.
    seen["registered"] = registered ? *registered : Json("no answer");
    // A missing panel is recorded as visible, so the check for false passes only when the panel
    // exists and is hidden.
    seen["visibleBefore"] =
        on_main(platform, [&] { return platform.windows().is_visible("capture").value_or(true); });
    // The key goes to the X server as a user's press would, whichever window has the focus.
    seen["xdotool"] = std::system("xdotool key --clearmodifiers ctrl+shift+k") == 0;
    // The keys are sent once registration was answered or timed out; sooner, the grab might not be
    // in place and the press would be lost. The payload is kept to compare the shortcut's spelling
    // and state.
    if (auto pressed = probe.wait("main", "pressed", 1, 20s)) seen["pressed"] = *pressed;
    seen["start"] = probe.wait("capture", "capture://start", 1, 20s).has_value();
    seen["visibleAfter"] = eventually(
        [&] {
          return on_main(platform,
                         [&] { return platform.windows().is_visible("capture").value_or(false); });
        },
        10s);
    // Released: a second press reaches nobody.
    seen["unregistered"] = host.invoke_sync("main", "plugin:global-shortcut|unregister",
                                            {{"shortcuts", {"Control+Shift+K"}}})
                               .ok();
    // Asks under the spelling used to register, after releasing it as "Control+Shift+K". False
    // shows that both spellings stand for the same keys here.
    seen["heldAfter"] = on_main(platform, [&] {
      auto parsed = quenlow::platform::parse_accelerator("CommandOrControl+Shift+K");
      return platform.global_shortcuts().is_registered(parsed.value());
    });
    finish();
  });

  int status = platform.loop().run([&] {
    auto created = platform.windows().create(quenlow::shell::build_config(identifier).main_window);
    auto setup = quenlow::shell::run_setup(host, {(dir / "control.sock").string(), false, true});
    if (!created.ok() || !setup.ok()) platform.loop().exit(4);
  });
  driver.join();
  quenlow::shell::end_setup(host);

  EXPECT_EQ(status, 0) << seen.dump(2);
  EXPECT_EQ(seen["registered"], true) << seen.dump(2);
  EXPECT_EQ(seen["visibleBefore"], false);
  EXPECT_EQ(seen["xdotool"], true);
  // The event names the shortcut as the page registered it, with "CommandOrControl" not replaced
  // by the key it stands for.
  EXPECT_EQ(seen["pressed"],
            Json::parse(R"({"shortcut":"CommandOrControl+Shift+K","state":"Pressed"})"));
  EXPECT_EQ(seen["start"], true);
  EXPECT_EQ(seen["visibleAfter"], true);
  EXPECT_EQ(seen["unregistered"], true);
  EXPECT_EQ(seen["heldAfter"], false);
}

}  // namespace

// A page that holds a value of its own, then has its window switched to the GPU (twice, as two
// views would) and draws with WebGL.
const char* const kGpuScript = R"JS(const q = window.__QUENLOW__;
const kept = Math.random();
q.listen("test://accelerate", async () => {
  await q.invoke("accelerate_window", {});
  await q.invoke("accelerate_window", {});
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 4;
  const gl = canvas.getContext("webgl2");
  let pixel = null;
  if (gl) {
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    const p = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);
    pixel = Array.from(p);
  }
  q.invoke("test_report", { what: "switched", value: { kept, pixel } });
});
q.invoke("test_report", { what: "ready", value: kept });
)JS";

// The page draws a random number when its script starts and reports it as ready, then sends the
// same number again after the switch. Equal numbers mean the script did not run anew, so the
// document and its state survived the change of painting mode.
TEST(ShellOnTheDesktop, MainWindowPaintsOnTheProcessorUntilItsPageSwitchesItWithoutAReload) {
  quenlow::test::TempDir dir;
  const std::string identifier = "com.quenlow.test.gpu" + std::to_string(getpid());
  GtkPlatform platform(identifier, GtkOptions{true, false});
  Host host(platform, quenlow::shell::command_allowed);
  Probe probe;
  add_test_report(host, probe);
  quenlow::shell::register_app_commands(host);
  platform.attach(host, [](const std::string& path) {
    if (path == "/gpu.js") return std::optional<Page>(Page{kGpuScript, "text/javascript"});
    return std::optional<Page>(Page{R"HTML(<!doctype html><html><head><meta charset="utf-8">
</head><body><script src="/gpu.js"></script></body></html>)HTML",
                                    "text/html"});
  });
  platform.windows().set_data_dir((dir / "web").string());
  platform.windows().on_close_requested([](const std::string&) { return false; });

  Json seen = Json::object();
  std::thread driver([&] {
    // Reads the painting mode of both windows in one visit to the main thread. A missing window
    // gives null, which equals neither true nor false.
    auto accelerated = [&] {
      return on_main(platform, [&] {
        Json out = Json::object();
        for (const char* label : {"main", "capture"})
          out[label] =
              platform.introspection().window_properties(label).value_or(Json())["accelerated"];
        return out;
      });
    };
    auto kept = probe.wait("main", "ready");
    if (!kept || !probe.wait("capture", "ready")) return platform.loop().exit(3);
    seen["before"] = accelerated();
    // Both windows run the script and listen for this event, but only "main" is told, so the panel
    // must still be unaccelerated afterwards.
    host.emit_to("main", "test://accelerate", nullptr);
    if (auto switched = probe.wait("main", "switched")) {
      seen["sameDocument"] = (*switched)["kept"] == *kept;
      // Stays null when the page gets no WebGL context. Otherwise it is the colour cleared to, 1,
      // 0, 0, 1, read back as bytes: 255, 0, 0, 255.
      seen["pixel"] = (*switched)["pixel"];
    }
    seen["after"] = accelerated();
    // A reload would run the page's script again.
    seen["reloaded"] = probe.wait("main", "ready", 2, 3s).has_value();
    platform.loop().exit(0);
  });

  int status = platform.loop().run([&] {
    auto created = platform.windows().create(quenlow::shell::build_config(identifier).main_window);
    // This test does not call run_setup, so it creates the panel itself. The panel's page is
    // loaded without the panel being shown, which is enough for it to report ready.
    auto panel = platform.windows().create(quenlow::shell::capture_panel_spec());
    if (!created.ok() || !panel.ok()) return platform.loop().exit(4);
    (void)platform.windows().show("main");
    (void)platform.windows().load_page("capture");
  });
  // The driver ends the loop as its last step. With no setup to undo, joining it is all that is
  // needed before `seen` is read.
  driver.join();

  EXPECT_EQ(status, 0) << seen.dump(2);
  EXPECT_EQ(seen["before"], Json::parse(R"({"main":false,"capture":false})"));
  EXPECT_EQ(seen["after"], Json::parse(R"({"main":true,"capture":false})"));
  EXPECT_EQ(seen["sameDocument"], true);
  EXPECT_EQ(seen["pixel"], Json::parse("[255,0,0,255]"));
  EXPECT_EQ(seen["reloaded"], false);
}
