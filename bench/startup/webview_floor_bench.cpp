// What the web view costs before any of the application runs: a bare WebKitGTK window showing a
// one-line page, under a display and session bus of this benchmark's own. It prints, for the
// view composited with OpenGL and painted on the processor: process start to the page's first
// frame, and the idle memory (PSS) of the process and the web and network processes it starts;
// then the round trip of a script message answered at once (the floor of any bridge call).
// These are the floors the application's own figures (cold start, idle memory, bridge round
// trip) stand on. Figures only.
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "process_memory.h"
#include "support/desktop.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---- the view process -------------------------------------------------------------------

Clock::time_point g_start;

// A page of the caller's (`--view cpu-page URI`) posts its own clock at its first frame: the
// time from its navigation, without the process and view start in front of it.
void on_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  auto ms = std::chrono::duration<double, std::milli>(Clock::now() - g_start).count();
  std::printf("first-frame %.0f\n", ms);
  if (jsc_value_is_number(value))
    std::printf("page-first-frame %.1f\n", jsc_value_to_double(value));
  std::fflush(stdout);
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    std::fflush(stdout);
    g_free(text);
    gtk_main_quit();
  }
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Two frames after the first script runs, the page has painted once.
constexpr const char* kFramePage =
    "<html><body><h1>Hello</h1><script>requestAnimationFrame(() => requestAnimationFrame(() =>"
    " webkit.messageHandlers.mark.postMessage(1)))</script></body></html>";

// The page's clock steps by a millisecond here, so calls are timed in batches of 200.
constexpr const char* kCallPage =
    "<script>(async () => { const means = []; for (let k = 0; k < 25; k++) {"
    " const t = Date.now(); for (let i = 0; i < 200; i++) await "
    "webkit.messageHandlers.call.postMessage(1);"
    " means.push((Date.now() - t) / 200); } means.sort((a, b) => a - b);"
    " webkit.messageHandlers.call.postMessage('round-trip ' + means[0] + ' ' + means[12]); "
    "})()</script>";

// `two`: a second view, hidden, with the same page loaded (as the application's capture panel
// is beside its main window).
// `uri`: that page instead of the one-line one.
int run_view(bool accelerated, bool calls, bool two, const char* uri) {
  g_start = Clock::now();
  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "mark");
  g_signal_connect(content, "script-message-received::mark", G_CALLBACK(on_mark), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "call", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::call", G_CALLBACK(on_call),
                   nullptr);
  WebKitSettings* settings = webkit_settings_new();
  if (!accelerated)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                            "settings", settings, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  if (uri)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), calls ? kCallPage : kFramePage, "about:blank");
  gtk_widget_show_all(window);
  if (two) {
    GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* second =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    gtk_container_add(GTK_CONTAINER(hidden), second);
    gtk_widget_show(second);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(second), kFramePage, "about:blank");
  }
  gtk_main();  // the frame run is ended by the benchmark; the call run quits itself
  return 0;
}

// ---- the benchmark ----------------------------------------------------------------------

// PSS by process name of `root` and every process below it.
std::map<std::string, long> memory_of(pid_t root) {
  std::map<std::string, long> out;
  for (const auto& p : quenlow::bench::process_tree(root))
    out[p.pid == root ? "the view's own process" : p.name] += p.pss_kb;
  return out;
}

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child start(const char* self, const std::string& mode) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, "--view", mode.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

std::string read_line(FILE* f) {
  char buf[256];
  if (!f || !std::fgets(buf, sizeof buf, f)) return {};
  std::string s(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void stop(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
  }
  if (c.out) std::fclose(c.out);
  c = {};
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--view") == 0) {
    const std::string mode = argv[2];
    const char* uri = mode.find("page") != std::string::npos && argc == 4 ? argv[3] : nullptr;
    return run_view(mode.rfind("gl", 0) == 0, mode.find("calls") != std::string::npos,
                    mode.find("two") != std::string::npos, uri);
  }
  unsetenv("DISPLAY");
  if (!quenlow::test::ensure_display("1600x1000x24") || !quenlow::test::ensure_session_bus(true)) {
    std::fprintf(stderr, "webview_floor_bench: Xvfb or dbus-daemon did not start\n");
    return 2;
  }
  std::printf("a bare web view (one-line page, 1200x800), WebKitGTK %u.%u.%u:\n",
              webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
  for (const char* mode : {"gl", "cpu"}) {
    const char* what =
        std::strcmp(mode, "gl") == 0 ? "composited with OpenGL" : "painted on the processor";
    std::vector<double> frames;
    std::map<std::string, long> memory;
    for (int round = 0; round < 3; ++round) {
      Child c = start(argv[0], mode);
      std::string line = read_line(c.out);
      if (line.rfind("first-frame ", 0) == 0) frames.push_back(std::stod(line.substr(12)));
      // Idle memory of the last round, once the processes have settled.
      if (round == 2) {
        std::this_thread::sleep_for(10s);
        memory = memory_of(c.pid);
      }
      stop(c);
    }
    std::sort(frames.begin(), frames.end());
    std::printf("  %s: process start to first frame", what);
    for (double f : frames) std::printf(" %.0f", f);
    std::printf(" ms; idle PSS");
    long total = 0;
    for (const auto& [name, kb] : memory) {
      std::printf(" %s %.1f,", name.c_str(), kb / 1024.0);
      total += kb;
    }
    std::printf(" total %.1f MB\n", total / 1024.0);
  }
  Child c = start(argv[0], "gl-calls");
  std::string line = read_line(c.out);
  while (!line.empty() && line.rfind("round-trip ", 0) != 0) line = read_line(c.out);
  double best = 0, median = 0;
  if (std::sscanf(line.c_str(), "round-trip %lf %lf", &best, &median) == 2)
    std::printf(
        "  a script message answered at once, mean of 200 calls in a row: best %.3f ms, median "
        "%.3f ms\n",
        best, median);
  else
    std::printf("  a script message answered at once: no answer\n");
  waitpid(c.pid, nullptr, 0);
  if (c.out) std::fclose(c.out);
  return 0;
}
