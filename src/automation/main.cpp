// quenlow-automation: runs one automation script read from standard input in JavaScriptCore
// and prints its completion value, the way the capture and export scripts expect a script
// host to. The scripting object model (Application(name), processes, windows, tabs, ...) is a
// prelude evaluated first; it reads the desktop through the natives below: the X display,
// /proc, the DevTools protocol of Chromium-family browsers, MPRIS over D-Bus.
#include <gio/gio.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "automation/x11.h"
#include "core/embedded.h"
#include "core/json_input.h"

namespace quenlow {
// The object model of this build (the Linux one, or the tests' scenario-driven one).
std::span<const EmbeddedFile> QUENLOW_PRELUDE();
}  // namespace quenlow

namespace {

using nlohmann::json;
namespace x11 = quenlow::automation::x11;

// Set in main from the command line and read by native_front. Zero means that none was given,
// which works because X reserves id 0 for None. The pid has no effect unless a window came with
// it.
unsigned long given_window = 0;
long given_pid = 0;

// Argument i as text. A missing argument, undefined and null all become the empty string, so a
// native needs one check for "not given"; other values go through JavaScript's string conversion,
// so the number 42 arrives as "42".
std::string arg(GPtrArray* args, guint i) {
  if (i >= args->len) return {};
  auto* v = static_cast<JSCValue*>(g_ptr_array_index(args, i));
  if (jsc_value_is_undefined(v) || jsc_value_is_null(v)) return {};
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// By default dump throws on bytes that are not UTF-8, which file contents and /proc arguments may
// hold; the replace handler writes U+FFFD for them instead. The text is duplicated because dump's
// result is a temporary, and the copy passes to the engine as the native's string return value.
char* reply(const json& j) {
  return g_strdup(j.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
}
json error(const std::string& message) { return json{{"error", message}}; }

json window_json(const x11::Window& w) {
  return json{{"id", w.id},
              {"pid", w.pid},
              {"instance", w.instance},
              {"className", w.class_name},
              {"title", w.title}};
}

// The window in front: the one the caller recorded before its own window took the focus, or
// the display's active window.
char* native_front(GPtrArray*, gpointer) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  json out;
  // DISPLAY wins when both are set, because the window lookups below speak only X. An empty
  // variable counts as unset.
  out["display"] = display && *display ? "x11" : (wayland && *wayland ? "wayland" : "none");
  std::optional<x11::Window> w = given_window ? x11::describe(given_window) : x11::active_window();
  // The recorded pid only fills a gap: with --front-pid 812, a lookup that finds 900 keeps 900,
  // and one that finds 0 answers 812.
  if (w && given_window && w->pid == 0) w->pid = given_pid;
  out["window"] = w ? window_json(*w) : json(nullptr);
  out["hostPid"] = static_cast<long>(getppid());
  return reply(out);
}

// Reads to the end of the stream instead of asking for the size first, since files under /proc
// report a size of zero. A file that cannot be opened gives the same empty string as an empty one.
std::string read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Executable, arguments and working folder of a process.
char* native_proc(GPtrArray* args, gpointer) {
  std::string pid = arg(args, 0);
  // Digits only, as the text becomes part of a path: "1234" leads to /proc/1234, while "self" or
  // "12/../34" answers null.
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
    return reply(nullptr);
  std::filesystem::path base = "/proc/" + pid;
  std::error_code ec;
  // With ec passed, a link that cannot be read leaves an empty path instead of throwing, and
  // becomes null below. A process that has ended thus answers with two nulls and an empty list,
  // not with an overall null.
  auto exe = std::filesystem::read_symlink(base / "exe", ec);
  auto cwd = std::filesystem::read_symlink(base / "cwd", ec);
  std::string raw = read_whole(base / "cmdline");
  json argv = json::array();
  std::string cur;
  // Each argument ends with a NUL, so "ls", NUL, "-l", NUL gives two entries, and two NULs in a
  // row keep an empty argument. Text after the last NUL, from a process that rewrote its command
  // line, is added after the loop.
  for (char c : raw) {
    if (c == '\0') {
      argv.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) argv.push_back(cur);
  return reply(json{{"exe", exe.empty() ? json(nullptr) : json(exe.string())},
                    {"cwd", cwd.empty() ? json(nullptr) : json(cwd.string())},
                    {"args", argv}});
}

// Null means no regular file at that path; an empty string means the file is empty or could not be
// opened. The type test also keeps out named pipes, where a read could wait for a writer without
// end.
char* native_read_file(GPtrArray* args, gpointer) {
  std::string path = arg(args, 0);
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return reply(nullptr);
  return reply(read_whole(path));
}

char* native_is_file(GPtrArray* args, gpointer) {
  std::error_code ec;
  std::string path = arg(args, 0);
  return reply(!path.empty() && std::filesystem::is_regular_file(path, ec));
}

// Who owns the primary selection: the window and its process, so the script can judge it
// before anything of the selection is asked for.
char* native_selection_owner(GPtrArray*, gpointer) {
  auto o = x11::primary_selection_owner();
  return reply(o ? json{{"window", o->window}, {"pid", o->pid}} : json(nullptr));
}

// The selection's text while that window still owns it.
char* native_selection(GPtrArray* args, gpointer) {
  // A missing or non-numeric argument parses to 0, which primary_selection rejects as no owner, so
  // the answer is null.
  auto s = x11::primary_selection(std::strtoul(arg(args, 0).c_str(), nullptr, 10));
  return reply(s ? json(*s) : json(nullptr));
}

// Milliseconds from an argument. atoi gives 0 for text that is no number, so that, zero and
// negative values select the fallback: with a fallback of 3000, "1500" gives 1500 and "-1" gives
// 3000.
int timeout_arg(GPtrArray* args, guint i, int fallback) {
  int ms = std::atoi(arg(args, i).c_str());
  return ms > 0 ? ms : fallback;
}

// Created on first use and shared by the HTTP and WebSocket calls for the life of the process. Its
// timeout is in seconds and applies to single socket operations; the callers' timers, in
// milliseconds, limit the whole exchange.
SoupSession* session() {
  static SoupSession* s = soup_session_new_with_options("timeout", 5, nullptr);
  return s;
}

struct HttpCall {
  GMainLoop* loop;
  GBytes* body = nullptr;
  GError* err = nullptr;
  bool done = false;
};

// GET on a loopback DevTools endpoint, given up after the caller's time (milliseconds).
char* native_http_get(GPtrArray* args, gpointer) {
  std::string url = arg(args, 0);
  int timeout_ms = timeout_arg(args, 1, 3000);
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  if (!msg) return reply(error("bad address"));
  HttpCall call;
  call.loop = g_main_loop_new(nullptr, FALSE);
  GCancellable* cancel = g_cancellable_new();
  // Asynchronous underneath but blocking for the script: the loop further down runs until the
  // callback has stored its outcome in call.
  soup_session_send_and_read_async(
      session(), msg, G_PRIORITY_DEFAULT, cancel,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* c = static_cast<HttpCall*>(data);
        c->body = soup_session_send_and_read_finish(SOUP_SESSION(source), res, &c->err);
        c->done = true;
        g_main_loop_quit(c->loop);
      },
      &call);
  bool timed_out = false;
  struct Timer {
    GCancellable* cancel;
    bool* fired;
  } timer_data{cancel, &timed_out};
  guint timer = g_timeout_add(
      timeout_ms,
      [](gpointer d) {
        auto* t = static_cast<Timer*>(d);
        *t->fired = true;
        g_cancellable_cancel(t->cancel);
        return G_SOURCE_REMOVE;
      },
      &timer_data);
  // A cancelled request still ends through its callback, so nothing outlives this call.
  while (!call.done) g_main_loop_run(call.loop);
  // A timer that fired has already removed itself by returning G_SOURCE_REMOVE, so its id must not
  // be removed again.
  if (!timed_out) g_source_remove(timer);
  GBytes* body = call.body;
  GError* err = call.err;
  json out;
  if (!body) {
    out = error(err ? err->message : "request failed");
    if (timed_out) out["timedOut"] = true;
    g_clear_error(&err);
  } else {
    gsize n = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(body, &n));
    // Any HTTP status counts as an answer, 404 included, so the script has to check it. The
    // explicit length keeps a NUL in the body from cutting it short.
    out =
        json{{"status", soup_message_get_status(msg)}, {"body", std::string(data ? data : "", n)}};
    g_bytes_unref(body);
  }
  g_object_unref(msg);
  g_object_unref(cancel);
  g_main_loop_unref(call.loop);
  return reply(out);
}

// State shared by native_ws_evaluate and its two callbacks. conn stays null when connecting fails,
// which the cleanup tests for.
struct WsCall {
  GMainLoop* loop;
  std::string request;
  json result;
  SoupWebsocketConnection* conn = nullptr;
};

void ws_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
  auto* call = static_cast<WsCall*>(data);
  if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
  gsize n = 0;
  auto* p = static_cast<const char*>(g_bytes_get_data(message, &n));
  // The page's answer is outside input: read it with the nesting cap, since writing a deep
  // enough value back out would overflow the stack. Unreadable messages are not ours.
  auto read = quenlow::json_input::read(std::string_view(p, n));
  if (!read.ok()) return;
  json m = read.value();
  // DevTools events carry no id and are passed over while the loop keeps running; only the answer
  // to request 1 ends the wait. An answer that reports an error in the expression has that id too
  // and is handed on as it is.
  if (!m.is_object() || !m.contains("id") || m["id"] != 1) return;
  call->result = json{{"message", m}};
  g_main_loop_quit(call->loop);
}

void ws_connected(GObject* source, GAsyncResult* res, gpointer data) {
  auto* call = static_cast<WsCall*>(data);
  GError* err = nullptr;
  call->conn = soup_session_websocket_connect_finish(SOUP_SESSION(source), res, &err);
  if (!call->conn) {
    // Ends the wait at once, so a refused connection does not use up the caller's time. Any
    // connect failure gets this wording, with the library's reason after it.
    call->result = error(std::string("not authorized to connect to the debugging port: ") +
                         (err ? err->message : "?"));
    g_clear_error(&err);
    g_main_loop_quit(call->loop);
    return;
  }
  // The whole returned value comes back in one message, and libsoup fails a connection whose
  // incoming message exceeds the limit, so 64 MiB is allowed before the request goes out.
  soup_websocket_connection_set_max_incoming_payload_size(call->conn, 64 * 1024 * 1024);
  g_signal_connect(call->conn, "message", G_CALLBACK(ws_message), call);
  soup_websocket_connection_send_text(call->conn, call->request.c_str());
}

// One Runtime.evaluate in a page target; the DevTools answer as it came.
char* native_ws_evaluate(GPtrArray* args, gpointer) {
  std::string url = arg(args, 0), expression = arg(args, 1);
  int timeout_ms = timeout_arg(args, 2, 8000);
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  if (!msg) return reply(error("bad debugger address"));
  WsCall call;
  call.loop = g_main_loop_new(nullptr, FALSE);
  // returnByValue asks for the value itself as JSON instead of a handle to an object in the page,
  // and awaitPromise holds the answer back until a returned promise settles. The id is the one
  // ws_message looks for.
  call.request =
      json{
          {"id", 1},
          {"method", "Runtime.evaluate"},
          {"params", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}}}
          .dump(-1, ' ', false, json::error_handler_t::replace);
  // Preset, so a wait ended by the timer needs no flag of its own: ws_message, or a failed
  // connect, replaces the whole object, timedOut included.
  call.result = error("the page did not answer in time");
  call.result["timedOut"] = true;
  soup_session_websocket_connect_async(session(), msg, nullptr, nullptr, G_PRIORITY_DEFAULT,
                                       nullptr, ws_connected, &call);
  guint timer = g_timeout_add(
      timeout_ms,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      call.loop);
  g_main_loop_run(call.loop);
  g_source_remove(timer);
  if (call.conn) {
    // The signal handler holds a pointer to call on this stack, so it is detached before our
    // reference to the connection is dropped.
    g_signal_handlers_disconnect_by_data(call.conn, &call);
    g_object_unref(call.conn);
  }
  g_object_unref(msg);
  g_main_loop_unref(call.loop);
  return reply(call.result);
}

// Converts recursively. Nested variants are unwrapped, a{sv} becomes an object, and other
// containers, tuples included, become arrays, so a "(v)" reply holding "Foo" turns into ["Foo"].
// Types without a case here, such as bytes, become null. New references taken on the way down are
// released before returning.
json variant_json(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    json j = variant_json(inner);
    g_variant_unref(inner);
    return j;
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(v, nullptr);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64)) return g_variant_get_uint64(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) return g_variant_get_double(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN))
    return static_cast<bool>(g_variant_get_boolean(v));
  if (g_variant_is_container(v)) {
    bool dict = g_variant_is_of_type(v, G_VARIANT_TYPE("a{sv}"));
    json out = dict ? json::object() : json::array();
    GVariantIter it;
    g_variant_iter_init(&it, v);
    GVariant* child;
    while ((child = g_variant_iter_next_value(&it))) {
      if (dict) {
        GVariant* k = g_variant_get_child_value(child, 0);
        GVariant* val = g_variant_get_child_value(child, 1);
        out[g_variant_get_string(k, nullptr)] = variant_json(val);
        g_variant_unref(k);
        g_variant_unref(val);
      } else {
        out.push_back(variant_json(child));
      }
      g_variant_unref(child);
    }
    return out;
  }
  return nullptr;
}

constexpr const char* kMprisPrefix = "org.mpris.MediaPlayer2.";

// Returns null and writes the error reply into failure, or leaves failure alone and returns a
// reference that the caller must release.
GDBusConnection* session_bus(json& failure) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    failure = error(err ? err->message : "no session bus");
    g_clear_error(&err);
  }
  return bus;
}

// The player properties of org.mpris.MediaPlayer2.{name} on the session bus, and the name the
// player gives itself.
char* native_mpris(GPtrArray* args, gpointer) {
  std::string name = kMprisPrefix + arg(args, 0);
  int timeout_ms = timeout_arg(args, 1, 2000);
  json out;
  GDBusConnection* bus = session_bus(out);
  if (!bus) return reply(out);
  GError* err = nullptr;
  // NO_AUTO_START keeps a mere question from launching a player that is not running. With the
  // reply type stated, an answer of another shape arrives as an error and never reaches the
  // unpacking below.
  GVariant* r = g_dbus_connection_call_sync(
      bus, name.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "GetAll",
      g_variant_new("(s)", "org.mpris.MediaPlayer2.Player"), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &err);
  if (!r) {
    out = error(err ? err->message : "no player");
    g_clear_error(&err);
  } else {
    GVariant* props = g_variant_get_child_value(r, 0);
    out = json{{"properties", variant_json(props)}, {"identity", nullptr}};
    g_variant_unref(props);
    g_variant_unref(r);
    // The identity is an extra: if this call fails, the properties are still returned, with
    // identity null. It has its own time limit, so with the default of 2000 the two calls may take
    // about 4000 ms together.
    GVariant* id = g_dbus_connection_call_sync(
        bus, name.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.mpris.MediaPlayer2", "Identity"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, nullptr);
    if (id) {
      json v = variant_json(id);
      if (v.is_array() && !v.empty() && v[0].is_string()) out["identity"] = v[0];
      g_variant_unref(id);
    }
  }
  g_object_unref(bus);
  return reply(out);
}

// The MPRIS players on the session bus, each with the process that owns its name.
char* native_mpris_players(GPtrArray* args, gpointer) {
  int timeout_ms = timeout_arg(args, 0, 1000);
  json out;
  GDBusConnection* bus = session_bus(out);
  if (!bus) return reply(out);
  json players = json::array();
  // Unlike a missing bus, a failed listing is not reported as an error; the answer is then an
  // empty list.
  GVariant* names = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
      nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
  if (names) {
    GVariantIter* it = nullptr;
    g_variant_get(names, "(as)", &it);
    const gchar* name = nullptr;
    // "&s" borrows each string from names, which therefore has to stay referenced until the loop
    // is over.
    while (g_variant_iter_next(it, "&s", &name)) {
      if (!g_str_has_prefix(name, kMprisPrefix)) continue;
      GVariant* pid = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
      // A player may leave the bus between the listing and this question; it is then left out.
      if (!pid) continue;
      guint32 value = 0;
      g_variant_get(pid, "(u)", &value);
      g_variant_unref(pid);
      // The prefix is cut off because native_mpris puts it back: "org.mpris.MediaPlayer2.foo" is
      // listed as "foo".
      players.push_back(json{{"name", name + std::strlen(kMprisPrefix)}, {"pid", value}});
    }
    g_variant_iter_free(it);
    g_variant_unref(names);
  }
  g_object_unref(bus);
  return reply(json{{"players", players}});
}

// Null when the variable is unset; a path that cannot be read gives an empty string instead.
char* native_scenario(GPtrArray*, gpointer) {
  const char* path = std::getenv("QUENLOW_AUTOMATION_SCENARIO");
  if (!path) return reply(nullptr);
  return reply(read_whole(path));
}

// The variadic form hands over whatever arguments the script passed, as an array of JSCValue,
// which is why arg checks the count. The script gets back a string of JSON that it has to parse.
// The host object keeps its own reference to the function, so ours is dropped.
void add_native(JSCContext* ctx, JSCValue* host, const char* name,
                char* (*fn)(GPtrArray*, gpointer)) {
  JSCValue* f =
      jsc_value_new_function_variadic(ctx, name, G_CALLBACK(fn), nullptr, nullptr, G_TYPE_STRING);
  jsc_value_object_set_property(host, name, f);
  g_object_unref(f);
}

}  // namespace

int main(int argc, char** argv) {
  // A flag needs a value after it: one in last place is ignored, as are unknown arguments. The
  // inner ++i steps over the value so it is not read as a flag itself.
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    if (a == "--front-window")
      given_window = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--front-pid")
      given_pid = std::strtol(argv[++i], nullptr, 10);
  }
  // Reads until end of input, so the writer must close its end before anything runs.
  std::string script(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});

  JSCContext* ctx = jsc_context_new();
  JSCValue* host = jsc_value_new_object(ctx, nullptr, nullptr);
  add_native(ctx, host, "front", native_front);
  add_native(ctx, host, "proc", native_proc);
  add_native(ctx, host, "readFile", native_read_file);
  add_native(ctx, host, "isFile", native_is_file);
  add_native(ctx, host, "selectionOwner", native_selection_owner);
  add_native(ctx, host, "selection", native_selection);
  add_native(ctx, host, "httpGet", native_http_get);
  add_native(ctx, host, "evaluate", native_ws_evaluate);
  add_native(ctx, host, "mpris", native_mpris);
  add_native(ctx, host, "mprisPlayers", native_mpris_players);
  add_native(ctx, host, "scenario", native_scenario);
  // The natives hang on this one global, which has to exist before the prelude and the script are
  // evaluated.
  jsc_context_set_value(ctx, "__host", host);
  g_object_unref(host);

  for (const auto& f : quenlow::QUENLOW_PRELUDE()) {
    std::string prelude(reinterpret_cast<const char*>(f.data), f.size);
    JSCValue* v = jsc_context_evaluate_with_source_uri(
        ctx, prelude.c_str(), static_cast<gssize>(prelude.size()), "prelude.js", 1);
    if (JSCException* e = jsc_context_get_exception(ctx)) {
      char* report = jsc_exception_report(e);
      // Exit status 2 marks a prelude that failed, 1 an error in the script itself. Both report on
      // stderr and leave stdout empty.
      std::fprintf(stderr, "prelude failed: %s\n", report);
      return 2;
    }
    g_object_unref(v);
  }

  JSCValue* result = jsc_context_evaluate(ctx, script.c_str(), static_cast<gssize>(script.size()));
  if (JSCException* e = jsc_context_get_exception(ctx)) {
    std::fprintf(stderr, "execution error: Error: %s\n", jsc_exception_get_message(e));
    return 1;
  }
  // An undefined completion value prints nothing, not even a newline, whereas null prints "null".
  // Objects print through their own string conversion, so a script that wants JSON in the output
  // must stringify it itself.
  if (!jsc_value_is_undefined(result)) {
    char* text = jsc_value_to_string(result);
    std::fputs(text ? text : "", stdout);
    std::fputs("\n", stdout);
    g_free(text);
  }
  g_object_unref(result);
  g_object_unref(ctx);
  return 0;
}
