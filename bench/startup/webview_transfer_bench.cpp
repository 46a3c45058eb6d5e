// What the web engine alone costs to hand a long JSON text (the size of the whole list's answer
// at 20,000 memos, mostly ASCII) from the host to a page, by each way WebKitGTK offers: a
// script-message reply holding a JSC string made from the bytes (what the bridge does now), the
// same text in replies of 256 KB to 2 MB (asked for at once, or each after the last), and the
// page fetching it from a URI scheme of the host's (read with response.text() or .json()).
// A bare view and a one-line page, no application code: the figures say which way the
// bridge's long answers should take.
// For each way, the median (and range) over 9 rounds after one to warm up, the ways taken in
// turns: host main thread inside the engine's calls, its processor time and longest stall
// from the page's request to its report; on the page's clock, request to text in hand, and
// JSON.parse. Then one reply's cost by its size.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "support/desktop.h"

namespace {

constexpr int kRounds = 9;

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A list answer's shape: one object per memo, a few characters beyond ASCII already written
// as escapes (as the bridge sends a mostly-ASCII long answer).
std::string list_json(int memos) {
  std::string out = "[";
  char buf[512];
  for (int i = 0; i < memos; ++i) {
    std::snprintf(buf, sizeof buf,
                  "%s{\"id\":\"m%06d\",\"title\":\"Memo %d: notes on the caf\\u00e9 meeting "
                  "and what follows\",\"excerpt\":\"First lines of memo %d, long enough to fill "
                  "a row of the list with words about plans and the week ahead; "
                  "more follows.\",\"tags\":[\"t%d\",\"t%d\"],\"links\":%d,"
                  "\"created\":%lld,\"updated\":%lld,\"pinned\":%s,\"folder\":\"f%d\"}",
                  i ? "," : "", i, i, i, i % 97, i % 13, i % 7, 1700000000000LL + i * 60000LL,
                  1700000000000LL + i * 90000LL, i % 50 ? "false" : "true", i % 40);
    out += buf;
  }
  out += "]";
  return out;
}

struct Sample {
  double call_ms = 0, cpu_ms = 0, stall_ms = 0, text_ms = 0, parse_ms = 0;
  std::size_t size = 0;
};

struct State {
  std::string text;
  GBytes* bytes = nullptr;  // the text, lent to the engine without a copy
  std::map<std::string, std::vector<Sample>> samples;
  // The run in progress.
  double call_ms = 0, cpu_at_begin = 0, last_tick = 0, stall_ms = 0;
  guint ticker = 0;
  bool failed = false;
};

State g;

// Ticks on the main thread while a hand-over runs: the longest gap is the longest stretch the
// main thread could not answer anything else.
gboolean on_tick(gpointer) {
  double t = now_ms();
  g.stall_ms = std::max(g.stall_ms, t - g.last_tick);
  g.last_tick = t;
  return G_SOURCE_CONTINUE;
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, GBytes* bytes) {
  double t = now_ms();
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, value);
  g.call_ms += now_ms() - t;
  g_object_unref(value);
}

void reply_null(WebKitScriptMessageReply* reply, JSCContext* context) {
  JSCValue* value = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  JSCContext* context = jsc_value_get_context(value);
  char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : g_strdup("");
  std::string m = raw;
  g_free(raw);
  if (m == "begin") {
    g.call_ms = 0;
    g.stall_ms = 0;
    g.last_tick = now_ms();
    g.ticker = g_timeout_add_full(G_PRIORITY_HIGH, 1, on_tick, nullptr, nullptr);
    g.cpu_at_begin = thread_cpu_ms();
    reply_null(reply, context);
  } else if (m == "reply") {
    reply_with(reply, context, g.bytes);
  } else if (m.rfind("piece ", 0) == 0) {
    // "piece KB N": the Nth piece of KB kilobytes.
    std::size_t kb = 0, n = 0;
    std::sscanf(m.c_str(), "piece %zu %zu", &kb, &n);
    std::size_t at = std::min(n * kb * 1024, g.text.size());
    GBytes* piece = g_bytes_new_from_bytes(g.bytes, at, std::min(kb * 1024, g.text.size() - at));
    reply_with(reply, context, piece);
    g_bytes_unref(piece);
  } else if (m.rfind("done ", 0) == 0) {
    Sample s;
    s.cpu_ms = thread_cpu_ms() - g.cpu_at_begin;
    on_tick(nullptr);
    g_source_remove(g.ticker);
    s.call_ms = g.call_ms;
    s.stall_ms = g.stall_ms;
    char way[32] = {};
    int round = -1;
    if (std::sscanf(m.c_str(), "done %31s %d %lf %lf %zu", way, &round, &s.text_ms, &s.parse_ms,
                    &s.size) == 5 &&
        round > 0)
      g.samples[way].push_back(s);
    reply_null(reply, context);
  } else {
    if (m != "end") {
      std::fprintf(stderr, "webview_transfer_bench: the page says %s\n", m.c_str());
      g.failed = true;
    }
    reply_null(reply, context);
    gtk_main_quit();
  }
  return TRUE;
}

// The page reads the text each way in turn, a round at a time; round 0 warms up.
const std::string kPage = R"(<!doctype html><html><body><p>transfer</p><script>
const post = (m) => webkit.messageHandlers.call.postMessage(m);
const count = (kb) => Math.ceil(SIZE / (kb * 1024));
// All pieces asked for at once, or each after the one before has arrived.
const together = (kb) => async () => {
  const parts = await Promise.all(Array.from({length: count(kb)}, (_, i) => post(`piece ${kb} ${i}`)));
  return [parts.join(''), null];
};
const inTurn = (kb) => async () => {
  const parts = [];
  for (let i = 0; i < count(kb); i++) parts.push(await post(`piece ${kb} ${i}`));
  return [parts.join(''), null];
};
const ways = {
  reply: async () => { const t = await post('reply'); return [t, null]; },
  'pieces-1024': together(1024),
  'pieces-2048': together(2048),
  'pieces-256': together(256),
  'pieces-1024-in-turn': inTurn(1024),
  'fetch-text': async (k) => {
    const r = await fetch('/list.json?' + k, {cache: 'no-store'});
    return [await r.text(), null];
  },
  'fetch-json': async (k) => {
    const r = await fetch('/list.json?' + k, {cache: 'no-store'});
    return [null, await r.json()];
  },
};
(async () => {
  try {
    for (let round = 0; round <= ROUNDS; round++) {
      for (const [name, way] of Object.entries(ways)) {
        await new Promise((r) => setTimeout(r, 200));
        await post('begin');
        const t0 = performance.now();
        let [text, value] = await way(round);
        const t1 = performance.now();
        if (value === null) value = JSON.parse(text);
        const t2 = performance.now();
        if (!Array.isArray(value) || value.length !== MEMOS) throw new Error(name + ': wrong list');
        const size = text === null ? 0 : text.length;
        text = value = null;
        await post(['done', name, round, t1 - t0, t2 - t1, size].join(' '));
      }
    }
    // One reply of the text's first KB kilobytes, unparsed: how its cost grows with its size.
    for (const kb of [512, 1024, 2048, 4096, Math.ceil(SIZE / 1024)]) {
      for (let round = 0; round <= ROUNDS; round++) {
        await new Promise((r) => setTimeout(r, 100));
        await post('begin');
        const t0 = performance.now();
        const text = await post(`piece ${kb} 0`);
        const t1 = performance.now();
        await post(['done', 'one-' + kb, round, t1 - t0, 0, text.length].join(' '));
      }
    }
    await post('end');
  } catch (e) { await post('failed: ' + e); }
})();
</script></body></html>)";

std::string g_page;

void on_scheme(WebKitURISchemeRequest* req, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(req);
  double t = now_ms();
  GBytes* body = path == "/list.json" ? g_bytes_ref(g.bytes)
                                      : g_bytes_new_static(g_page.data(), g_page.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(
      response, path == "/list.json" ? "application/json" : "text/html");
  webkit_uri_scheme_request_finish_with_response(req, response);
  if (path == "/list.json") g.call_ms += now_ms() - t;
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

void print(const char* what, const std::vector<Sample>& runs, double Sample::*field) {
  std::vector<double> v;
  for (const auto& s : runs) v.push_back(s.*field);
  std::sort(v.begin(), v.end());
  if (v.empty()) return;
  std::printf(" %s %.1f (%.1f-%.1f)", what, v[v.size() / 2], v.front(), v.back());
}

}  // namespace

int main() {
  constexpr int kMemos = 20000;
  unsetenv("DISPLAY");
  if (!quenlow::test::ensure_display("1600x1000x24") || !quenlow::test::ensure_session_bus(true)) {
    std::fprintf(stderr, "webview_transfer_bench: Xvfb or dbus-daemon did not start\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  g.text = list_json(kMemos);
  g.bytes = g_bytes_new_static(g.text.data(), g.text.size());
  g_page = replace_all(replace_all(replace_all(kPage, "SIZE", std::to_string(g.text.size())),
                                   "ROUNDS", std::to_string(kRounds)),
                       "MEMOS", std::to_string(kMemos));

  WebKitWebContext* web = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  webkit_web_context_register_uri_scheme(web, "bench", on_scheme, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "call", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::call", G_CALLBACK(on_call),
                   nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/index.html");
  gtk_widget_show_all(window);
  g_timeout_add_seconds(
      300,
      [](gpointer) -> gboolean {
        std::fprintf(stderr, "webview_transfer_bench: the page did not finish\n");
        g.failed = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();

  std::printf(
      "a %.1f MB list text (%d memos, ASCII) handed to a bare web view's page, WebKitGTK "
      "%u.%u.%u; median (range) of %d rounds, ms:\n",
      g.text.size() / 1e6, kMemos, webkit_get_major_version(), webkit_get_minor_version(),
      webkit_get_micro_version(), kRounds);
  const std::map<std::string, const char*> names = {
      {"reply", "script-message reply, one string"},
      {"pieces-1024", "script-message replies, 1 MB pieces asked for at once"},
      {"pieces-2048", "script-message replies, 2 MB pieces asked for at once"},
      {"pieces-256", "script-message replies, 256 KB pieces asked for at once"},
      {"pieces-1024-in-turn", "script-message replies, 1 MB pieces one after another"},
      {"fetch-text", "URI scheme fetch, response.text()"},
      {"fetch-json", "URI scheme fetch, response.json()"}};
  for (const char* way : {"reply", "pieces-2048", "pieces-1024", "pieces-256",
                          "pieces-1024-in-turn", "fetch-text", "fetch-json"}) {
    const auto& runs = g.samples[way];
    std::printf("  %s (%zu runs):\n   host main thread:", names.at(way), runs.size());
    print("in the engine's calls", runs, &Sample::call_ms);
    print("busy", runs, &Sample::cpu_ms);
    print("longest stall", runs, &Sample::stall_ms);
    std::printf("\n   page:");
    print(std::strcmp(way, "fetch-json") == 0 ? "request to value" : "request to text", runs,
          &Sample::text_ms);
    if (std::strcmp(way, "fetch-json") != 0) print("JSON.parse", runs, &Sample::parse_ms);
    std::printf("\n");
  }
  // Each size several times in a row with nothing between: the engine reuses the memory the
  // last one touched, which the mixed rounds above mostly do not.
  std::printf("  one script-message reply by its size, unparsed, the same size in a row:\n");
  std::vector<std::pair<std::size_t, const std::vector<Sample>*>> sizes;
  for (const auto& [way, runs] : g.samples)
    if (way.rfind("one-", 0) == 0 && !runs.empty()) sizes.emplace_back(runs.front().size, &runs);
  std::sort(sizes.begin(), sizes.end());
  for (const auto& [size, runs] : sizes) {
    std::printf("   %.1f MB:", size / 1e6);
    print("host in the engine's calls", *runs, &Sample::call_ms);
    print("page request to text", *runs, &Sample::text_ms);
    std::printf("\n");
  }
  return g.failed ? 1 : 0;
}
