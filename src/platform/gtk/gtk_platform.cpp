/*
 * Runs the application on GTK and WebKitGTK: run_loop drives GApplication, whose first activation
 * calls the setup callback, and create_window builds web views that load their pages from the
 * application's own URI scheme. Scripts injected into each page send calls to handle_message,
 * which checks the token, passes the call to the host and answers through a ReplySlot. Tray, menu,
 * notifications and dialogs share the same Impl. Work from other threads reaches the main thread
 * through MainQueue, while the mutex in Impl guards the window map and the exit state.
 */
#include "platform/gtk/gtk_platform.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>
#include <sys/random.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <span>
#include <thread>

#include "core/embedded.h"
#include "core/host.h"
#include "core/log.h"
#include "core/quote.h"
#include "platform/csp.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/x11_state.h"
#include "platform/gtk/x11_time.h"

namespace quenlow {
std::span<const EmbeddedFile> gtk_bridge_scripts();
}

namespace quenlow::platform {

using namespace gtk;
namespace fs = std::filesystem;

namespace {

// Lower case, because on_decide_policy compares it with the lowered result of scheme_of. The
// origin below and the script allow list in create_window spell the same scheme and must change
// with it.
constexpr const char* kPageScheme = "quenlow-app";
constexpr const char* kPageOrigin = "quenlow-app://localhost/";
// The signal detail "script-message-with-reply-received::quenlow" in create_window must end in
// this same name, or messages never reach on_script_message.
constexpr const char* kChannel = "quenlow";

Status<std::string> no_window(const std::string& label) {
  return Err(std::string("window not found: ") + label);
}

// Returns a copy; a name that isn't embedded gives an empty string and no error.
std::string embedded_script(const char* name) {
  for (const auto& f : gtk_bridge_scripts())
    if (f.key == name) return std::string(reinterpret_cast<const char*>(f.data), f.size);
  return {};
}

// A fresh secret per process: only the pages we loaded hold it.
std::string random_token() {
  unsigned char raw[16];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from the bytes already filled.
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof raw) {
    // No kernel randomness: refuse every call rather than accept a guessable token.
    log::line("[ipc] no random source for the bridge token");
    // same_token refuses an empty token, so this result shuts the bridge for the whole run.
    return {};
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  // High half first, so the byte 0xA7 becomes "a7" and 16 bytes give 32 characters. The unsigned
  // type keeps the index within 0 to 15.
  for (unsigned char c : raw) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

// Looks at each byte even after a difference, so the time taken doesn't tell how much of a guess
// was right. Two empty strings don't match, which matters when no token could be made.
bool same_token(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// GApplication ids: dot-separated elements of [A-Za-z0-9_-], not starting with a digit.
std::string application_id_for(const std::string& identifier) {
  // Replaces characters not allowed in an id: "org.example.my app" becomes "org.example.my_app".
  // If GLib still rejects the result, for instance because it has no dot, the empty return makes
  // run_loop start without an id.
  std::string id;
  for (char c : identifier) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    id.push_back(ok ? c : '_');
  }
  if (!g_application_id_is_valid(id.c_str())) return {};
  return id;
}

// Reads the arguments from the kernel, so the platform needs no argv passed in. They are separated
// by NUL bytes, and empty arguments are kept so that a restart repeats the same list. If the file
// can't be read the list is empty and run_loop falls back to a fixed program name.
std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::string cur;
  for (char c : all) {
    if (c == '\0') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Changes ASCII letters only, whatever the locale, which is what URI schemes need.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// A null or schemeless address gives an empty string, which matches none of the schemes that
// callers compare with.
std::string scheme_of(const char* uri) {
  if (!uri) return {};
  GChars s(g_uri_parse_scheme(uri));
  return s ? lower(s.get()) : std::string();
}

// Text assets without a charset are our own UTF-8 files.
std::string with_charset(const std::string& type) {
  // "text/css" becomes "text/css; charset=utf-8", "image/png" stays as it is, and a type that
  // already names a charset is left alone.
  if (type.find("charset") != std::string::npos) return type;
  if (type.rfind("text/", 0) == 0 || type == "application/javascript" ||
      type == "application/json" || type == "image/svg+xml")
    return type + "; charset=utf-8";
  return type;
}

void finish_request(WebKitURISchemeRequest* req, int status,
                    const std::vector<std::pair<std::string, std::string>>& headers,
                    const std::string& body) {
  // Copies the body: WebKit reads the stream after this function has returned, when the caller's
  // string may be gone.
  GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(h, name.c_str(), value.c_str());
    // WebKit takes the type separately from the headers and without parameters, so "text/html;
    // charset=utf-8" is passed on as "text/html", while the full value stays in the header list.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      std::string mime = value.substr(0, value.find(';'));
      while (!mime.empty() && mime.back() == ' ') mime.pop_back();
      webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, response.get());
}

// "*.[pP][dD][fF]": file choosers match patterns case-sensitively.
std::string any_case_pattern(std::string ext) {
  while (!ext.empty() && (ext.front() == '.' || ext.front() == '*')) ext.erase(ext.begin());
  // An extension of only dots and stars, such as "*", stands for any file.
  if (ext.empty()) return "*";
  std::string out = "*.";
  for (char c : ext) {
    // Each letter becomes a pair of both cases, so "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
    if (g_ascii_isalpha(c)) {
      out.push_back('[');
      out.push_back(g_ascii_tolower(c));
      out.push_back(g_ascii_toupper(c));
      out.push_back(']');
    } else if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') {
      // A character with a meaning in patterns is matched by "?", any single character, so it
      // can't break the brackets built here.
      out.push_back('?');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

namespace {

// Work handed to the main thread. One queue drained by one GLib source at a time keeps the
// order of posts; closing it (when the platform goes away) drops what never ran.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  // Called at the start of run_loop. Until then main_ is the empty id, which equals no running
  // thread, so on_main is false everywhere.
  void set_main(std::thread::id id) {
    std::lock_guard lock(m_);
    main_ = id;
  }
  bool on_main() const {
    std::lock_guard lock(m_);
    return std::this_thread::get_id() == main_;
  }

  // Callable from any thread. The first job after a drain adds a GLib source and later ones just
  // join the queue, so a burst of posts costs one wake-up. After close the job is dropped without
  // notice.
  void post(std::function<void()> fn) {
    bool schedule = false;
    {
      std::lock_guard lock(m_);
      if (closed_) return;
      jobs_.push_back(std::move(fn));
      if (!scheduled_) scheduled_ = schedule = true;
    }
    if (!schedule) return;
    // The source owns a heap copy of the shared pointer, so the queue lives until GLib lets go of
    // the source, even if the platform has gone by then. The notify function below frees that
    // copy.
    auto self = std::make_unique<std::shared_ptr<MainQueue>>(shared_from_this());
    // Default priority instead of idle priority, so posted work isn't held back while other events
    // keep coming.
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, self.release(), [](gpointer p) {
      std::unique_ptr<std::shared_ptr<MainQueue>> owned(
          static_cast<std::shared_ptr<MainQueue>*>(p));
    });
  }

  void close() {
    // Declared outside the locked block so that the dropped jobs are destroyed after the lock is
    // released. Destroying one can run ~ReplySlot, which calls on_main and perhaps post; both take
    // this mutex and would deadlock under it.
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(m_);
      closed_ = true;
      dropped.swap(jobs_);
    }
  }

 private:
  static gboolean drain(gpointer p) {
    auto& self = *static_cast<std::shared_ptr<MainQueue>*>(p);
    // Takes the whole batch and runs it without the lock, so a job may itself post or ask on_main.
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard lock(self->m_);
      jobs.swap(self->jobs_);
      // A job may run a nested loop (a modal dialog): later posts must still get through.
      self->scheduled_ = false;
      if (self->closed_) return G_SOURCE_REMOVE;
    }
    for (auto& job : jobs) {
      // An exception must not travel through GLib's C code. It is logged, and the rest of the
      // batch still runs.
      try {
        if (job) job();
      } catch (const std::exception& e) {
        log::line(std::string("[platform] main-thread task failed: ") + e.what());
      } catch (...) {
        log::line("[platform] main-thread task failed");
      }
    }
    // Each source serves one drain; the next post adds a new one because scheduled_ was cleared.
    return G_SOURCE_REMOVE;
  }

  mutable std::mutex m_;
  std::deque<std::function<void()>> jobs_;
  std::thread::id main_;
  // True while a source is waiting to drain the queue; guarded by m_ like the fields around it.
  bool scheduled_ = false;
  bool closed_ = false;
};

// The pending answer to one script message. The page gets exactly one reply; the WebKit
// objects are only touched (and released) on the main thread.
class ReplySlot {
 public:
  // Takes its own references, because the host may answer long after the signal handler that
  // delivered the message has returned.
  ReplySlot(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply, JSCContext* context)
      : queue_(std::move(queue)),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  // A copy would release the same references a second time.
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    // Captures the two pointers and not this, since the slot no longer exists when a posted
    // release runs.
    auto release = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (queue_->on_main())
      release();
    else
      queue_->post(release);  // dropped (and leaked) only once the loop has ended
  }

  // Main thread.
  void send(const std::string& text) {
    // The first answer wins. A command that answers and then throws makes handle_message answer
    // again, and that second one ends here.
    if (sent_.exchange(true)) return;
    auto value = adopt(jsc_value_new_string(context_, text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

  // Callable from any thread: the text is built on the calling thread, and off the main thread the
  // posted job holds the slot so it lives until sent. The page receives {"ok":value} or
  // {"err":value}.
  static void answer(const std::shared_ptr<ReplySlot>& slot, bool ok, const Json& value) {
    Json body = Json::object();
    body[ok ? "ok" : "err"] = value;
    // Invalid UTF-8 in a value is replaced, where the default setting would throw and leave the
    // page without its answer.
    std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (slot->queue_->on_main())
      slot->send(text);
    else
      slot->queue_->post([slot, text] { slot->send(text); });
  }

 private:
  std::shared_ptr<MainQueue> queue_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> sent_{false};
};

// Impl holds both behind pointers, so their definitions can come after it.
struct Window;
struct SchemeEntry;

}  // namespace

// The state shared by the platform's methods and the C callbacks, which receive its address as
// their data pointer. Only the fields covered by m may be used from other threads without further
// care; GTK objects belong to the main thread.
struct GtkPlatform::Impl {
  GtkPlatform& self;
  std::string identifier;
  std::string app_id;
  GtkOptions options;
  // Kept for two uses in run_loop: finding addresses to open, and starting the program again with
  // the same arguments.
  std::vector<std::string> command_line = own_command_line();
  // Shared, because reply slots and pending GLib sources hold it too and may outlive this object.
  std::shared_ptr<MainQueue> queue = std::make_shared<MainQueue>();
  // True from the start of run_loop until its windows are torn down. is_main_thread depends on it,
  // so methods that insist on the main thread refuse outside that span.
  std::atomic<bool> running{false};
  GPtr<GtkApplication> app;
  // Tells the first activation, which does the setup, from later ones, which only bring the
  // application back.
  bool activated = false;
  std::function<void()> on_ready;

  mutable std::mutex m;  // the window map and the exit state, read from any thread
  std::map<std::string, std::shared_ptr<Window>> windows;
  int exit_status = 0;
  bool exit_requested = false;
  bool restart_requested = false;

  std::function<bool(const std::string&)> close_handler;
  std::function<void()> reopen_handler;
  // Not owned: attach stores the address, so the host must live as long as pages can send calls.
  Host* host = nullptr;
  AssetLookup assets;
  // Held by pointer so that an entry's address stays fixed; the web context keeps it as callback
  // data.
  std::map<std::string, std::unique_ptr<SchemeEntry>> schemes;
  std::string data_dir;
  // Made by ensure_context with the first window, and released in run_loop after the windows.
  GPtr<WebKitWebContext> context;
  const std::string token = random_token();
  const std::string transport_js = embedded_script("webkit.js");
  const std::string core_js = embedded_script("core.js");

  // The tray: the indicator, its menu and the menu's items by id (owned by the menu).
  GPtr<AppIndicator> indicator;
  OwnedWidget tray_menu;
  // Plain pointers that die with tray_menu, so this map is cleared before the menu is released.
  std::map<std::string, GtkWidget*> tray_items;
  ItemHandler tray_handler;
  ItemHandler menu_handler;
  // Notifications still on screen: a click on one must find it alive.
  std::deque<GPtr<NotifyNotification>> notifications;
  std::function<void()> notification_click;
  // Empty until the server has been asked, and emptied again when showing a notification fails.
  std::optional<bool> body_markup;  // whether the server reads markup in bodies
  std::function<void(const std::vector<std::string>&)> open_handler;

  Impl(GtkPlatform& s, const std::string& id, GtkOptions o)
      : self(s), identifier(id), app_id(application_id_for(id)), options(o) {}

  std::shared_ptr<Window> find(const std::string& label) const;
  void ensure_context();
  void register_scheme_on_context(SchemeEntry& entry);
  void handle_close(const std::string& label);
  void destroy_window(const std::string& label);
  void handle_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply);
  GtkWindow* dialog_parent() const;
  std::optional<std::vector<std::string>> run_dialog(const DialogRequest& req);
  Status<std::string> on_window(const std::string& label, std::function<void(Window&)> fn);
};

namespace {

struct SchemeEntry {
  std::string name;
  SchemeHandler handler;
  // Set once the context knows the scheme, so that the scheme isn't registered twice.
  bool registered = false;
};

// One window and its web view. The signal handlers hold its plain address, while lookups share
// ownership, so it is destroyed when the map and the last caller or posted job let go.
struct Window {
  GtkPlatform::Impl* impl = nullptr;
  std::string label;
  WindowSpec spec;
  OwnedWidget window;
  WebKitWebView* view = nullptr;  // owned by the window
  GPtr<WebKitUserContentManager> content;
  // Written by signal handlers on the main thread and atomic, so other threads can ask for the
  // state without touching GTK.
  std::atomic<bool> visible{false};
  std::atomic<bool> focused{false};

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Disconnecting comes before the members are released, because destroying the widget emits
  // signals of its own, which would reach a half-destroyed object.
  ~Window() {
    // Our signal handlers point here: none may run once this is gone.
    if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
    if (view) g_signal_handlers_disconnect_by_data(view, this);
    if (window) g_signal_handlers_disconnect_by_data(window.get(), this);
  }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window.get()); }
};

// --- signal handlers ---

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->impl->handle_message(*w, value, reply);
  // Tells WebKit that the message is taken and the reply is ours to give, possibly later.
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // We decide; GTK never destroys a window on its own.
  w->impl->handle_close(w->label);
  return TRUE;
}

void on_show(GtkWidget*, gpointer data) { static_cast<Window*>(data)->visible = true; }
void on_hide(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->visible = false;
  // A hidden window can't have the focus, so the flag is cleared here without waiting for the
  // is-active notification.
  w->focused = false;
}
void on_active(GObject* obj, GParamSpec*, gpointer data) {
  // The notification carries no value, so the new state is read from the window.
  static_cast<Window*>(data)->focused = gtk_window_is_active(GTK_WINDOW(obj));
}

bool is_web_address(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Pages stay on the page scheme: a window never turns into a browser of other sites (which
// would hand them the bridge). A link the user follows to the web opens in the browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // Other decisions, such as those about a response, are left to WebKit's default by returning
  // FALSE.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string scheme = scheme_of(uri);
  // Allowed only as navigation within the window. A request for a new window is refused below even
  // for our own scheme.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (scheme == kPageScheme || scheme == "about" || scheme == "data" || scheme == "blob"))
    return FALSE;
  // Only something the user did counts: a clicked link, or a new window asked for during a user
  // gesture. A script that redirects the page by itself doesn't start the browser.
  bool followed =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
       webkit_navigation_action_is_user_gesture(action));
  webkit_policy_decision_ignore(decision);
  // Other schemes are refused even when clicked: a "mailto:" link ends in the log line below.
  if (followed && is_web_address(scheme)) {
    auto opened = w->impl->self.open_url(uri);
    if (!opened.ok()) log::line("[window] could not open a followed link: " + opened.error());
  } else {
    log::line("[window] kept window " + w->label + " on the interface (navigation refused)");
  }
  return TRUE;
}

// No view is handed back, so a page's window.open creates nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* w = static_cast<Window*>(data);
  // A process ended through the API was ended on purpose, so the page isn't reloaded.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  log::line(
      std::string("[window] the page of ") + w->label +
      (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? " ran out of memory" : " crashed") +
      "; reloading");
  webkit_web_view_reload(view);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // Cancelled loads and loads stopped by a policy decision are normal here, since on_decide_policy
  // refuses navigation, so they aren't logged.
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR,
                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    log::line("[window] the page of " + w->label + " failed to load: " + error->message);
  // FALSE leaves the display of the error to WebKit.
  return FALSE;
}

// Answers requests for the application's own pages from the asset lookup. A missing path counts as
// "/", and a lookup that throws is logged and answered with 404, because page stays empty.
void on_app_scheme(WebKitURISchemeRequest* req, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  const char* raw = webkit_uri_scheme_request_get_path(req);
  std::string path = raw && *raw ? raw : "/";
  std::optional<Page> page;
  try {
    if (impl->assets) page = impl->assets(path);
  } catch (const std::exception& e) {
    log::line(std::string("[assets] lookup failed: ") + e.what());
  }
  if (!page) {
    finish_request(req, 404, {{"Content-Type", "text/plain; charset=utf-8"}}, "not found");
    return;
  }
  // The policy header goes out with each asset found, whatever its type.
  finish_request(req, 200, {{"Content-Type", with_charset(page->content_type)}, {"Content-Security-Policy", content_security_policy()}}, page->body);
}

void on_custom_scheme(WebKitURISchemeRequest* req, gpointer data) {
  // The entry is read anew on each request, so a handler replaced through register_uri_scheme
  // takes effect at once. It must return the complete response, and it holds up this callback
  // until it does.
  auto* entry = static_cast<SchemeEntry*>(data);
  SchemeResponse response;
  try {
    response = entry->handler(webkit_uri_scheme_request_get_uri(req));
  } catch (const std::exception& e) {
    // Handlers answer without raising; a fault still becomes an answer, not a hang.
    log::line("[" + entry->name + "] handler failed: " + e.what());
    response =
        SchemeResponse{500, {{"Content-Type", "text/plain; charset=utf-8"}}, "internal error"};
  }
  finish_request(req, response.status, response.headers, response.body);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::shared_ptr<Window> GtkPlatform::Impl::find(const std::string& label) const {
  // The lock covers the lookup alone. The returned shared pointer keeps the window alive even if
  // it is removed from the map right afterwards; null means no such label.
  std::lock_guard lock(m);
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second;
}

void GtkPlatform::Impl::ensure_context() {
  // The first call builds the context and later ones return here, so all windows share one context
  // with its storage and schemes.
  if (context) return;
  GPtr<WebKitWebsiteDataManager> data;
  if (data_dir.empty()) {
    log::line("[window] no web data folder set: local storage lasts only while the program runs");
    data = adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    fs::path base(data_dir);
    std::error_code ec;
    fs::create_directories(base / "data", ec);
    fs::create_directories(base / "cache", ec);
    if (ec)
      log::line("[window] could not create the web data folder " + quenlow::quoted(data_dir) +
                ": " + ec.message());
    data = adopt(webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(),
                                                 "base-cache-directory", (base / "cache").c_str(),
                                                 nullptr));
  }
  context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Secure: crypto.subtle and crypto.randomUUID need a secure context. CORS-enabled: pages
  // of the scheme may fetch the providers' APIs.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_web_context_register_uri_scheme(context.get(), kPageScheme, on_app_scheme, this, nullptr);
  // Schemes registered before the first window had no context to go to and are caught up here.
  for (auto& [_, entry] : schemes) register_scheme_on_context(*entry);
}

void GtkPlatform::Impl::register_scheme_on_context(SchemeEntry& entry) {
  // Reached from two sides: ensure_context for schemes that came early, and register_uri_scheme
  // for new ones. Without a context there is nothing to do yet.
  if (!context || entry.registered) return;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Secure so a secure page may load it without mixed-content blocking.
  webkit_security_manager_register_uri_scheme_as_secure(security, entry.name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, entry.name.c_str());
  webkit_web_context_register_uri_scheme(context.get(), entry.name.c_str(), on_custom_scheme,
                                         &entry, nullptr);
  entry.registered = true;
}

// Where a close request is decided. With no handler the window closes; a handler that throws
// counts as a refusal, so a fault there doesn't cost the user the window.
void GtkPlatform::Impl::handle_close(const std::string& label) {
  bool allow = true;
  if (close_handler) {
    try {
      allow = close_handler(label);
    } catch (const std::exception& e) {
      log::line(std::string("[window] close handler failed: ") + e.what());
      allow = false;
    }
  }
  if (allow) destroy_window(label);
}

void GtkPlatform::Impl::destroy_window(const std::string& label) {
  // The window leaves the map first, so lookups from any thread no longer find it and its label is
  // free for a new window.
  std::shared_ptr<Window> gone;
  {
    std::lock_guard lock(m);
    auto it = windows.find(label);
    if (it == windows.end()) return;
    gone = std::move(it->second);
    windows.erase(it);
  }
  // Not inside the signal that asked for it: the widget is still in use there.
  gtk_widget_hide(GTK_WIDGET(gone->window.get()));
  // The job does nothing but hold a reference. When the queue lets go of it, the window is
  // destroyed on the main thread, outside the signal.
  queue->post([gone] {});
}

void GtkPlatform::Impl::handle_message(Window& w, JSCValue* value,
                                       WebKitScriptMessageReply* reply) {
  // Made before any check, so that refusals go back to the page too and its call doesn't wait
  // forever.
  auto slot = std::make_shared<ReplySlot>(queue, reply, jsc_value_get_context(value));
  auto refuse = [&slot](const std::string& why) {
    ReplySlot::answer(slot, false, Json("bridge: " + why));
  };

  // The call is the JSON text of {cmd, args, token}.
  Json message;
  // A value that isn't a string leaves message null, and text that doesn't parse gives a discarded
  // value instead of an exception. Both then fail the object test below.
  if (jsc_value_is_string(value)) {
    GChars text(jsc_value_to_string(value));
    if (text) message = Json::parse(text.get(), nullptr, false);
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string())
    return refuse("malformed message");
  // A missing token reads as null and is refused like a wrong one. The check stands before the
  // host is involved, so an unauthorised call never reaches a command.
  const Json token_field = message.value("token", Json());
  if (!token_field.is_string() || !same_token(token_field.get<std::string>(), token))
    return refuse("call from outside the interface refused");
  std::string cmd = message["cmd"].get<std::string>();
  Json args = message.value("args", Json::object());
  // An absent args and an explicit null both reach the host as an empty object.
  if (args.is_null()) args = Json::object();
  if (!host) return refuse("no host");
  try {
    // The callback holds the slot by value, so the host may answer after this function returns and
    // from another thread.
    host->invoke(w.label, cmd, args, [slot](bool ok, Json v) { ReplySlot::answer(slot, ok, v); });
  } catch (const std::exception& e) {
    ReplySlot::answer(slot, false, Json(std::string("Command ") + cmd + " failed: " + e.what()));
  }
}

GtkWindow* GtkPlatform::Impl::dialog_parent() const {
  // Prefers a visible "main" window, then the first visible one in label order. With none the
  // dialog has no parent.
  std::lock_guard lock(m);
  auto it = windows.find("main");
  if (it != windows.end() && it->second->visible) return it->second->gtk_window();
  for (const auto& [_, w] : windows)
    if (w->visible) return w->gtk_window();
  return nullptr;
}

std::optional<std::vector<std::string>> GtkPlatform::Impl::run_dialog(const DialogRequest& req) {
  // Directory is tested first, so it wins over save when both are set.
  GtkFileChooserAction action = req.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                : req.save    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto dialog = adopt(gtk_file_chooser_native_new(req.title.empty() ? nullptr : req.title.c_str(),
                                                  dialog_parent(), action, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  // A save has one target, so the request's multiple flag is ignored for it.
  gtk_file_chooser_set_select_multiple(chooser, req.multiple && !req.save);
  if (req.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& [name, extensions] : req.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& ext : extensions)
      gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  // Four cases in order: an existing folder is opened; a save opens the parent folder and fills in
  // the name; an existing file is preselected; otherwise the parent folder is opened if it exists.
  // For a save, "/tmp/new.pdf" opens /tmp with new.pdf as the name.
  if (req.default_path && !req.default_path->empty()) {
    // Makes the file checks return false on an error instead of throwing.
    std::error_code ec;
    fs::path p(*req.default_path);
    if (fs::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (req.save) {
      if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (fs::exists(p, ec)) {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    } else if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    }
  }
  // Runs a nested main loop until the user answers. Posted jobs and window events go on meanwhile,
  // so no lock may be held here.
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
  // nullopt stands for a dialog that was cancelled or closed.
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f; f = f->next) out.emplace_back(static_cast<const char*>(f->data));
  // The chooser hands over both the list and its strings, so they are freed together once copied.
  g_slist_free_full(files, g_free);
  return out;
}

// Window calls run on the main thread; from elsewhere they are posted (the answer then only
// says whether the window exists).
Status<std::string> GtkPlatform::Impl::on_window(const std::string& label,
                                                 std::function<void(Window&)> fn) {
  auto w = find(label);
  if (!w) return no_window(label);
  // On the running main thread the call takes effect before returning, so a following call already
  // sees the result.
  if (queue->on_main() && running) {
    fn(*w);
    return ok();
  }
  // Captures the label and looks it up again, because the window may be closed before the job
  // runs; then the call does nothing.
  queue->post([this, label, fn] {
    if (auto again = find(label)) fn(*again);
  });
  return ok();
}

// ---------------------------------------------------------------------------------------------

GtkPlatform::GtkPlatform(const std::string& identifier, GtkOptions options)
    : impl_(std::make_unique<Impl>(*this, identifier, options)) {}

GtkPlatform::~GtkPlatform() {
  // Closed first, so no job that refers to Impl can run while it is being destroyed.
  impl_->queue->close();
  std::map<std::string, std::shared_ptr<Window>> windows;
  {
    std::lock_guard lock(impl_->m);
    // Swapped out under the lock and destroyed outside it, so that no window teardown runs with
    // the mutex held. After a normal run_loop the map is already empty.
    windows.swap(impl_->windows);
  }
  windows.clear();
}

std::unique_ptr<Platform> make_gtk_platform(const std::string& identifier, GtkOptions options) {
  return std::make_unique<GtkPlatform>(identifier, options);
}

// False before run_loop starts and after its teardown, even on the thread that runs it.
bool GtkPlatform::is_main_thread() const { return impl_->running && impl_->queue->on_main(); }

// Queues even when called on the main thread, so fn runs after the current callback and not inside
// it.
void GtkPlatform::post_to_main(std::function<void()> fn) { impl_->queue->post(std::move(fn)); }

namespace {
void on_activate(GApplication* app, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  if (impl->activated) {
    // A second launch (or the launcher) activates the running instance.
    if (impl->reopen_handler) impl->reopen_handler();
    return;
  }
  // Set before the setup runs, so an activation that arrives during it takes the reopen path
  // instead of starting a second setup.
  impl->activated = true;
  // The application lives on with every window hidden (tray); only exit() ends it.
  g_application_hold(app);
  bool quit;
  {
    std::lock_guard lock(impl->m);
    // An exit asked for before activation is honoured here, before any setup is done.
    quit = impl->exit_requested;
  }
  if (quit) {
    g_application_quit(app);
    return;
  }
  // Moved out, so the callback runs once and what it captured is released afterwards.
  auto ready = std::move(impl->on_ready);
  try {
    if (ready) ready();
  } catch (const std::exception& e) {
    log::line(std::string("[app] setup failed: ") + e.what());
    // A failed setup ends the program with status 1 instead of leaving it running without windows.
    impl->self.exit(1);
  }
}

// Addresses handed to the application: at a launch with an address (which sets the
// application up first), or passed on by a later launch.
void on_open(GApplication* app, GFile** files, gint count, const gchar*, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  // GApplication emits "open" in place of "activate" when started with an address, so the setup is
  // done here first. It can install open_handler in time for the call below.
  if (!impl->activated) on_activate(app, impl);
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    GChars uri(g_file_get_uri(files[i]));
    if (uri) urls.emplace_back(uri.get());
  }
  // Addresses that arrive while no handler is set are dropped.
  if (!urls.empty() && impl->open_handler) impl->open_handler(urls);
}

gboolean on_terminate_signal(gpointer data) {
  // GLib calls this from the main loop and not from the signal handler itself, so exit may take
  // locks and post work.
  static_cast<GtkPlatform*>(data)->exit(0);
  // Keeps the source installed; run_loop removes it by its id.
  return G_SOURCE_CONTINUE;
}
}  // namespace

int GtkPlatform::run_loop(std::function<void()> on_ready) {
  Impl& d = *impl_;
  // Comes before anything that can post or ask for the main thread, since is_main_thread needs
  // both the thread id and the running flag.
  d.queue->set_main(std::this_thread::get_id());
  d.running = true;
  d.on_ready = std::move(on_ready);

  GApplicationFlags flags =
      d.options.single_instance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  // Makes GApplication deliver the addresses through "open".
  flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_HANDLES_OPEN);
  // A null id is allowed and simply means that no other instance can be found.
  d.app = adopt(gtk_application_new(d.app_id.empty() ? nullptr : d.app_id.c_str(), flags));
  if (d.app_id.empty())
    log::line("[app] the identifier is no application id; running without single instance");
  g_signal_connect(d.app.get(), "activate", G_CALLBACK(on_activate), &d);
  g_signal_connect(d.app.get(), "open", G_CALLBACK(on_open), &d);

  // The system's termination request ends the loop cleanly, so web data is flushed.
  guint term = g_unix_signal_add(SIGTERM, on_terminate_signal, this);
  guint intr = g_unix_signal_add(SIGINT, on_terminate_signal, this);

  // GApplication sees the program name and the addresses among our arguments (a deep link
  // the desktop launches us with); it hands them to the instance that runs.
  std::string program = d.command_line.empty() ? std::string("quenlow") : d.command_line.front();
  std::vector<std::string> addresses;
  // Starts at 1 to skip the program name. Only arguments with a URI scheme are kept, so an option
  // such as "--verbose" isn't taken for a file to open.
  for (std::size_t i = 1; i < d.command_line.size(); ++i)
    if (GChars scheme{g_uri_parse_scheme(d.command_line[i].c_str())})
      addresses.push_back(d.command_line[i]);
  // Holds pointers into program and addresses, which must stay unchanged until g_application_run
  // returns. The count passed below leaves out the closing null.
  std::vector<char*> argv{program.data()};
  for (auto& a : addresses) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc =
      g_application_run(G_APPLICATION(d.app.get()), static_cast<int>(argv.size() - 1), argv.data());

  // Both sources carry this as their data, so they go as soon as the loop has ended.
  g_source_remove(term);
  g_source_remove(intr);
  if (!d.activated && g_application_get_is_registered(G_APPLICATION(d.app.get())) &&
      g_application_get_is_remote(G_APPLICATION(d.app.get())))
    log::line("[app] another instance is running; it was asked to come forward");

  // Windows go while GTK is still ours; work posted from now on is dropped.
  std::map<std::string, std::shared_ptr<Window>> windows;
  {
    std::lock_guard lock(d.m);
    windows.swap(d.windows);
  }
  // The teardown order matters: windows go before the web context and the application they belong
  // to, and the indicator before the menu it shows.
  windows.clear();
  d.indicator.reset();
  d.tray_items.clear();
  d.tray_menu.reset();
  d.notifications.clear();
  if (notify_is_initted()) notify_uninit();
  d.running = false;
  // Also releases windows still held by queued jobs, which has to happen before the context and
  // the application go.
  d.queue->close();
  d.context.reset();
  d.app.reset();

  int status;
  bool restart;
  {
    std::lock_guard lock(d.m);
    // A status given to exit wins; otherwise, as when the addresses went to another instance,
    // GLib's own result is returned.
    status = d.exit_requested ? d.exit_status : rc;
    restart = d.restart_requested;
  }
  // Restarting comes last, when the windows, the web context and the application object have been
  // released.
  if (restart) {
    std::vector<std::string> args =
        d.command_line.empty() ? std::vector<std::string>{program} : d.command_line;
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    // On success execv doesn't return: the new program replaces this one in the same process.
    // Reaching the next line means it failed, and run_loop then returns as usual.
    execv("/proc/self/exe", cargs.data());
    log::line(std::string("[process] restart failed: ") + std::strerror(errno));
  }
  return status;
}

void GtkPlatform::exit(int status) {
  {
    // The status is recorded at once on the calling thread, and the loop is ended on the main
    // thread. With several calls the last status counts. If no application exists yet, on_activate
    // finds the flag later.
    std::lock_guard lock(impl_->m);
    impl_->exit_status = status;
    impl_->exit_requested = true;
  }
  Impl* d = impl_.get();
  run_on_main([d] {
    if (d->app) g_application_quit(G_APPLICATION(d->app.get()));
  });
}

void GtkPlatform::restart() {
  {
    std::lock_guard lock(impl_->m);
    // Set before exit, so that run_loop sees it as soon as the loop ends.
    impl_->restart_requested = true;
  }
  exit(0);
}

Status<std::string> GtkPlatform::create_window(const WindowSpec& spec) {
  Impl& d = *impl_;
  // Also refuses before run_loop has started, when is_main_thread is false on any thread.
  if (!is_main_thread()) return Err(std::string("windows are created on the main thread"));
  if (d.find(spec.label)) return Err(std::string("a window labelled ") + spec.label + " exists");
  // Must come before the view, which is bound to its context when constructed.
  d.ensure_context();

  // The signals below receive the plain pointer. Shared ownership moves to the map near the end,
  // and ~Window disconnects the handlers.
  auto w = std::make_shared<Window>();
  w->impl = &d;
  w->label = spec.label;
  w->spec = spec;

  // The bridge, before any script of the page: label and token, transport, then the core.
  w->content = adopt(webkit_user_content_manager_new());
  // Together with the top-frame setting below, this keeps the token out of pages of other schemes
  // and out of embedded frames.
  const char* const allow[] = {"quenlow-app://*/*", nullptr};
  // Dumping through Json adds quotes and escapes, so a label can't end the string early: main
  // gives window.__QUENLOW_LABEL__ = "main";
  std::string prelude = "window.__QUENLOW_LABEL__ = " + Json(spec.label).dump() +
                        ";\nwindow.__QUENLOW_TOKEN__ = " + Json(d.token).dump() + ";\n";
  const std::string* sources[] = {&prelude, &d.transport_js, &d.core_js};
  for (const std::string* source : sources) {
    WebKitUserScript* script =
        webkit_user_script_new(source->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(w->content.get(), script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content.get(), kChannel,
                                                                         nullptr);
  g_signal_connect(w->content.get(), "script-message-with-reply-received::quenlow",
                   G_CALLBACK(on_script_message), w.get());

  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(),
                                                              d.options.console_to_stdout);
  // Hidden windows keep their page working at full pace: the capture panel waits hidden for
  // its events, and the main window's page runs the AI queue while closed to the tray.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* f = webkit_feature_list_get(features, i);
    // Matched by identifier, so a WebKit build that lacks one of these features just doesn't find
    // it and the window still works.
    if (std::strcmp(webkit_feature_get_identifier(f), "HiddenPageDOMTimerThrottling") == 0 ||
        std::strcmp(webkit_feature_get_identifier(f),
                    "HiddenPageDOMTimerThrottlingAutoIncreases") == 0)
      webkit_settings_set_feature_enabled(settings.get(), f, FALSE);
  }
  webkit_feature_list_unref(features);

  // The context and the content manager can only be given at construction. The view starts with a
  // floating reference, which the window takes when it is added as a child below.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", d.context.get(),
                                         "user-content-manager", w->content.get(), "settings",
                                         settings.get(), nullptr));
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w.get());
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   w.get());
  g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w.get());

  w->window = own_toplevel(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* win = w->gtk_window();
  // Ties the window to the application, which gives it the menu bar from set_app_menu.
  if (d.app) gtk_application_add_window(d.app.get(), win);
  gtk_window_set_title(win, spec.title.c_str());
  gtk_window_set_decorated(win, spec.decorations);
  gtk_window_set_resizable(win, spec.resizable);
  if (spec.resizable) {
    gtk_window_set_default_size(win, spec.width, spec.height);
  } else {
    // A fixed window takes the size of its content.
    gtk_widget_set_size_request(GTK_WIDGET(w->view), spec.width, spec.height);
  }
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_keep_above(win, spec.always_on_top);
  if (spec.all_workspaces) gtk_window_stick(win);
  gtk_window_set_skip_taskbar_hint(win, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, spec.skip_taskbar);
  gtk_window_set_focus_on_map(win, spec.focus);
  if (spec.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  // This setting belongs to the whole process, so one dark window switches the other GTK windows
  // and dialogs too.
  if (spec.theme == "dark")
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  // See-through only for frameless windows and only where a compositor blends them: the
  // material a decorated window would show behind its page does not exist here.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (spec.transparent && !spec.decorations && rgba && gdk_screen_is_composited(screen)) {
    // The visual has to be chosen before the window is realized, so this stands ahead of showing
    // it.
    gtk_widget_set_visual(GTK_WIDGET(win), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  } else if (spec.theme == "dark") {
    GdkRGBA dark{0.09, 0.09, 0.10, 1};  // no white flash before the page paints
    webkit_web_view_set_background_color(w->view, &dark);
  }

  // Connected before the window is first shown, so that the visible flag catches that first show.
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(win, "show", G_CALLBACK(on_show), w.get());
  g_signal_connect(win, "hide", G_CALLBACK(on_hide), w.get());
  g_signal_connect(win, "notify::is-active", G_CALLBACK(on_active), w.get());

  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));

  std::string page = spec.page;
  while (!page.empty() && page.front() == '/') page.erase(page.begin());
  webkit_web_view_load_uri(w->view, (std::string(kPageOrigin) + page).c_str());

  {
    std::lock_guard lock(d.m);
    // Entered before the window is shown, so that handlers triggered by showing it can find it by
    // label.
    d.windows[spec.label] = w;
  }
  if (spec.visible) {
    if (spec.focus)
      gtk_window_present(win);
    else
      gtk_widget_show(GTK_WIDGET(win));
  }
  return ok();
}

bool GtkPlatform::has_window(const std::string& label) const {
  return impl_->find(label) != nullptr;
}

std::vector<std::string> GtkPlatform::window_labels() const {
  // A snapshot in alphabetical order; windows may come and go once the lock is released.
  std::lock_guard lock(impl_->m);
  std::vector<std::string> out;
  for (const auto& [k, _] : impl_->windows) out.push_back(k);
  return out;
}

Status<std::string> GtkPlatform::show_window(const std::string& label) {
  return impl_->on_window(label, [](Window& w) {
    gtk_widget_show(GTK_WIDGET(w.window.get()));
    // Showing alone doesn't bring back a minimized window.
    gtk_window_deiconify(w.gtk_window());
  });
}

Status<std::string> GtkPlatform::hide_window(const std::string& label) {
  return impl_->on_window(label, [](Window& w) { gtk_widget_hide(GTK_WIDGET(w.window.get())); });
}

Status<std::string> GtkPlatform::focus_window(const std::string& label) {
  return impl_->on_window(label, [](Window& w) {
    // A fresh server time: window managers refuse focus requests with an old or no time.
    gtk_window_present_with_time(w.gtk_window(), server_time(w.gtk_window()));
  });
}

Status<std::string> GtkPlatform::center_window(const std::string& label) {
  return impl_->on_window(label, [](Window& w) {
    GtkWindow* win = w.gtk_window();
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(win));
    GdkMonitor* monitor = nullptr;
    // The screen the user works on: where the pointer is.
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        monitor = gdk_display_get_monitor_at_point(display, x, y);
      }
    }
    // Falls back step by step: the monitor under the pointer, the primary one, the first one, and
    // finally GTK's own centring.
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) {
      gtk_window_set_position(win, GTK_WIN_POS_CENTER);
      return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    // The work area leaves out panels. With an area at (0, 32) of 1920x1048 and a window of
    // 800x600, the corner goes to x = 560 and y = 32 + 224 = 256.
    gtk_window_move(win, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  });
}

Status<std::string> GtkPlatform::set_window_size(const std::string& label, int width, int height) {
  if (width <= 0 || height <= 0) return Err(std::string("invalid window size"));
  return impl_->on_window(label, [width, height](Window& w) {
    // A fixed window gets its size from the view's request, so resizing the window alone would
    // have no lasting effect.
    if (!w.spec.resizable) gtk_widget_set_size_request(GTK_WIDGET(w.view), width, height);
    gtk_window_resize(w.gtk_window(), width, height);
  });
}

Status<std::string> GtkPlatform::reload_window(const std::string& label) {
  return impl_->on_window(label, [](Window& w) { webkit_web_view_reload(w.view); });
}

// nullopt means there is no such window, false that it exists but is hidden. It reads the stored
// flag and asks nothing of GTK, so any thread may call it.
std::optional<bool> GtkPlatform::is_window_visible(const std::string& label) const {
  auto w = impl_->find(label);
  if (!w) return std::nullopt;
  return w->visible.load();
}

std::optional<bool> GtkPlatform::is_window_focused(const std::string& label) const {
  auto w = impl_->find(label);
  if (!w) return std::nullopt;
  return w->focused.load();
}

// Replaces an earlier handler. handle_close calls it with the window's label and keeps the window
// open when it returns false.
void GtkPlatform::on_close_requested(std::function<bool(const std::string&)> handler) {
  impl_->close_handler = std::move(handler);
}

void GtkPlatform::on_reopen(std::function<void()> handler) {
  impl_->reopen_handler = std::move(handler);
}

void GtkPlatform::request_close(const std::string& label) {
  Impl* d = impl_.get();
  // Both branches end in handle_close: a realized window gets there through its delete event, so
  // the close handler is consulted either way.
  run_on_main([d, label] {
    auto w = d->find(label);
    if (!w) return;
    // An unrealized window gets no delete event from GTK; ask the handler directly.
    if (gtk_widget_get_realized(GTK_WIDGET(w->window.get())))
      gtk_window_close(w->gtk_window());
    else
      d->handle_close(label);
  });
}

// Empty as well when single instance is off, because the application then claims no name that
// others could rely on.
std::string GtkPlatform::application_id() const {
  return impl_->options.single_instance ? impl_->app_id : "";
}

void GtkPlatform::deliver_event(const std::string& label, const Json& message) {
  // The test in front makes the script do nothing in a page whose bridge isn't there yet, so such
  // an event is lost and not queued. Invalid UTF-8 is replaced instead of making dump throw.
  std::string script = "window.__QUENLOW__ && window.__QUENLOW__.__dispatch(" +
                       message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  Impl* d = impl_.get();
  run_on_main([d, label, script] {
    auto w = d->find(label);
    if (!w) return;
    // No callback is given, so neither the script's result nor an error in it is reported.
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

Status<std::string> GtkPlatform::open_url(const std::string& url) {
  // Asking GDK for a launch context is allowed only on the main thread; elsewhere it stays null
  // and the address is opened without one.
  GPtr<GAppLaunchContext> launch;
  if (is_main_thread())
    if (GdkDisplay* display = gdk_display_get_default())
      launch = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), launch.get(), error.out()))
    return Err(std::string(error.message()));
  return ok();
}

namespace {
void open_folder(const std::string& folder_uri) {
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, error.out()))
    log::line(std::string("[opener] could not open the folder: ") + error.message());
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the string that reveal_item released to the call, so it is freed on both outcomes.
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GErrorOut error;
  GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  // No file manager with the interface: open the enclosing folder instead.
  if (!answer) open_folder(*folder);
}
}  // namespace

Status<std::string> GtkPlatform::reveal_item(const std::string& path) {
  std::error_code ec;
  // A file URI needs an absolute path, and the existence test gives the caller an error before
  // anything is sent.
  fs::path target = fs::absolute(fs::path(path), ec);
  if (ec || !fs::exists(target, ec)) return Err("No such file or folder: " + quenlow::quoted(path));
  GChars item(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  GChars folder(g_filename_to_uri(target.parent_path().c_str(), nullptr, nullptr));
  if (!item || !folder) return Err("Cannot reveal " + quenlow::quoted(path));

  GErrorOut error;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  // Without a session bus no file manager can be asked to select the item, so its folder is opened
  // directly.
  if (!bus) {
    open_folder(folder.get());
    return ok();
  }
  const gchar* items[] = {item.get(), nullptr};
  auto pending = std::make_unique<std::string>(folder.get());
  // Doesn't wait: success means that the request was sent. A refusal or a timeout after 5000 ms
  // reaches on_show_items, which opens the folder instead.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, on_show_items, pending.release());
  return ok();
}

std::optional<std::vector<std::string>> GtkPlatform::file_dialog(const DialogRequest& req) {
  // A wait for the future here would stop the loop that has to show the dialog.
  if (is_main_thread()) return impl_->run_dialog(req);
  // From a worker: the dialog runs on the main thread and this caller waits for its answer.
  auto answer = std::make_shared<std::promise<std::optional<std::vector<std::string>>>>();
  // The promise sits in a shared pointer because std::function needs copyable jobs and a promise
  // can't be copied.
  auto result = answer->get_future();
  Impl* d = impl_.get();
  post_to_main([d, req, answer] { answer->set_value(d->run_dialog(req)); });
  if (!impl_->running) return std::nullopt;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the loop ended before the dialog could run
  }
}

void GtkPlatform::attach(Host& host, AssetLookup assets) {
  impl_->host = &host;
  impl_->assets = std::move(assets);
}

void GtkPlatform::register_uri_scheme(const std::string& scheme, SchemeHandler handler) {
  std::string name = lower(scheme);
  // The page scheme is reserved: a handler for it would take the place of the application's own
  // pages.
  if (name == kPageScheme || name.empty()) {
    log::line("[platform] refusing to register the scheme " + quenlow::quoted(scheme));
    return;
  }
  // Creates an empty slot for a new name, so a null entry means the scheme is seen for the first
  // time.
  auto& entry = impl_->schemes[name];
  if (entry) {
    entry->handler = std::move(handler);  // the registered callback reads it on each request
    return;
  }
  entry = std::make_unique<SchemeEntry>(SchemeEntry{name, std::move(handler)});
  // Does nothing while no context exists; ensure_context registers the entry later.
  impl_->register_scheme_on_context(*entry);
}

void GtkPlatform::set_data_dir(const std::string& dir) {
  // The context took its folders when it was created, so a later change is refused instead of
  // being silently without effect.
  if (impl_->context) {
    log::line("[window] the web data folder is fixed once a window exists");
    return;
  }
  impl_->data_dir = dir;
}

}  // namespace quenlow::platform

// ---------------------------------------------------------------------------------------------
// Tray, application menu, notifications, deep links.

namespace quenlow::platform {

namespace {

// The name under which create_tray attaches an item's id to its widget and on_tray_item reads it
// back.
constexpr const char* kItemIdKey = "quenlow-item-id";

// Shared by tray and application menu. Exceptions stop here because the callers are invoked from
// GTK's C code.
void run_item_handler(const ItemHandler& handler, const char* id) {
  if (!handler || !id) return;
  try {
    handler(id);
  } catch (const std::exception& e) {
    log::line(std::string("[tray] menu action failed: ") + e.what());
  }
}

void on_tray_item(GtkMenuItem* item, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  run_item_handler(impl->tray_handler,
                   static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey)));
}

void on_menu_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  // The action's own name is the item id, without the "app." prefix used in the menu model.
  run_item_handler(impl->menu_handler, g_action_get_name(G_ACTION(action)));
}

void on_notification_action(NotifyNotification*, char* action, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  // "default" is the action a server reports when the notification itself is clicked.
  if (action && std::strcmp(action, "default") == 0 && impl->notification_click)
    impl->notification_click();
}

void on_notification_closed(NotifyNotification* n, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  // Not inside its own signal: the list holds the reference being emitted on.
  impl->queue->post([impl, n] {
    // The pointer n serves only for comparison and isn't followed, since show_notification may
    // already have dropped that entry to limit the list.
    auto& list = impl->notifications;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == n) {
        list.erase(it);
        break;
      }
  });
}

bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next)
    markup |= std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0;
  // The caller owns both the list and the strings in it.
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

Status<std::string> GtkPlatform::create_tray(const TraySpec& spec, ItemHandler on_item) {
  Impl& d = *impl_;
  if (!is_main_thread()) return Err(std::string("the tray is created on the main thread"));
  if (d.indicator) return Err(std::string("a tray icon exists"));
  // The indicator takes an icon by name from a folder: the image goes to a folder of this
  // user's own, named after the tray.
  fs::path dir = fs::path(g_get_user_runtime_dir()) / d.identifier / "tray";
  // Mode 0700 applies to folders created here, and folders that already exist count as success.
  // The steps that can fail all come before the first member is set, so a failed call leaves no
  // half-made tray behind.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return Err("could not create " + quenlow::quoted(dir.string()) + ": " + std::strerror(errno));
  // The indicator is given spec.id as the icon name and this folder as its search path, so the
  // file must be called exactly that plus ".png".
  fs::path file = dir / (spec.id + ".png");
  GErrorOut error;
  if (!g_file_set_contents(file.c_str(), spec.png.data(), static_cast<gssize>(spec.png.size()),
                           error.out()))
    return Err(std::string("could not write the tray image: ") + error.message());

  d.tray_menu = own_toplevel(gtk_menu_new());
  for (const auto& item : spec.items) {
    GtkWidget* w = gtk_menu_item_new_with_label(item.text.c_str());
    // Gives the widget its own copy of the id, freed along with it, because spec is gone by the
    // time an item is clicked.
    g_object_set_data_full(G_OBJECT(w), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    g_signal_connect(w, "activate", G_CALLBACK(on_tray_item), &d);
    gtk_menu_shell_append(GTK_MENU_SHELL(d.tray_menu.get()), w);
    d.tray_items[item.id] = w;
  }
  // Menu items start hidden, and without this the tray menu would open empty.
  gtk_widget_show_all(d.tray_menu.get());
  d.tray_handler = std::move(on_item);
  d.indicator = adopt(app_indicator_new_with_path(
      spec.id.c_str(), spec.id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str()));
  app_indicator_set_status(d.indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(d.indicator.get(), GTK_MENU(d.tray_menu.get()));
  return ok();
}

Status<std::string> GtkPlatform::set_tray_item_text(const std::string& id,
                                                    const std::string& text) {
  Impl* d = impl_.get();
  // Captures copies of both texts, since the call may run after this method has returned.
  auto set = [d, id, text]() -> Status<std::string> {
    auto it = d->tray_items.find(id);
    if (it == d->tray_items.end()) return Err("no tray item " + id);
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
    return ok();
  };
  if (is_main_thread()) return set();
  // From another thread the result is dropped, so an unknown id is reported only to callers on the
  // main thread.
  post_to_main([set] { (void)set(); });
  return ok();
}

Status<std::string> GtkPlatform::set_app_menu(const AppMenu& menu, ItemHandler on_item) {
  Impl& d = *impl_;
  if (!is_main_thread()) return Err(std::string("the menu is set on the main thread"));
  // The actions and the menu bar are attached to the application object, which exists only while
  // run_loop runs.
  if (!d.app) return Err(std::string("the application is not running"));
  // The product name also names the notifications and the About dialog.
  g_set_application_name(menu.title.c_str());
  d.menu_handler = std::move(on_item);
  auto bar = adopt(g_menu_new());
  auto submenu = adopt(g_menu_new());
  auto section = adopt(g_menu_new());
  // Separators become sections, the menu model's way of grouping items.
  auto close_section = [&] {
    // Empty sections are left out, so the items A, separator, separator, B give two groups and a
    // separator at the start or end adds none.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(section.get()));
    section = adopt(g_menu_new());
  };
  for (const auto& item : menu.items) {
    if (item.separator) {
      close_section();
      continue;
    }
    if (!g_action_name_is_valid(item.id.c_str())) return Err("invalid menu item id " + item.id);
    auto action = adopt(g_simple_action_new(item.id.c_str(), nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_menu_action), &d);
    // An action added under an existing name replaces the earlier one, so setting the menu again
    // doesn't run a handler twice.
    g_action_map_add_action(G_ACTION_MAP(d.app.get()), G_ACTION(action.get()));
    g_menu_append(section.get(), item.text.c_str(), ("app." + item.id).c_str());
  }
  // The last group has no separator after it and is closed here.
  close_section();
  g_menu_append_submenu(bar.get(), menu.title.c_str(), G_MENU_MODEL(submenu.get()));
  gtk_application_set_menubar(d.app.get(), G_MENU_MODEL(bar.get()));
  return ok();
}

void GtkPlatform::show_about(const AboutInfo& about) {
  Impl* d = impl_.get();
  // The parent window is chosen when this runs, so it reflects the windows visible at that moment.
  run_on_main([d, about] {
    gtk_show_about_dialog(d->dialog_parent(), "program-name", about.name.c_str(), "version",
                          about.version.c_str(), nullptr);
  });
}

Status<std::string> GtkPlatform::show_notification(const std::string& title,
                                                   const std::string& body) {
  Impl& d = *impl_;
  if (!is_main_thread()) {
    // Runs the method again on the main thread. The caller gets success at once, and a later
    // failure isn't reported to it.
    post_to_main([this, title, body] { (void)show_notification(title, body); });
    return ok();
  }
  // The library is started with the first notification and stopped at the end of run_loop.
  if (!notify_is_initted()) {
    const char* name = g_get_application_name();
    if (!notify_init(name ? name : d.identifier.c_str()))
      return Err(std::string("the notification library could not start"));
  }
  // Bodies are plain text: where the server reads markup, ours must not be taken for it.
  if (!d.body_markup) d.body_markup = server_reads_markup();
  // With markup, "a<b" is sent as "a&lt;b" so that it shows as typed; otherwise the text goes out
  // unchanged. Both functions return a new string, which GChars frees.
  GChars text(*d.body_markup ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str()));
  auto n = adopt(notify_notification_new(title.c_str(), text.get(), nullptr));
  notify_notification_add_action(n.get(), "default", "Open", on_notification_action, &d, nullptr);
  g_signal_connect(n.get(), "closed", G_CALLBACK(on_notification_closed), &d);
  GErrorOut error;
  if (!notify_notification_show(n.get(), error.out())) {
    d.body_markup.reset();  // a server that comes later may read markup differently
    return Err(std::string(error.message()));
  }
  // Kept only once it is shown, and held until it closes or the limit below pushes out the oldest.
  d.notifications.push_back(std::move(n));
  // Servers that never report a close must not make the list grow without end.
  while (d.notifications.size() > 64) d.notifications.pop_front();
  return ok();
}

void GtkPlatform::on_notification_clicked(std::function<void()> handler) {
  impl_->notification_click = std::move(handler);
}

// Asks the bus twice: whether a server is running now, and then whether one could be started on
// demand. The calls block, each for up to 5000 ms, and a failure counts as no answer.
bool GtkPlatform::notification_server_available() {
  GErrorOut error;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return false;
  auto ask = [&](const char* method, GVariant* args) {
    GErrorOut e;
    // The call takes over the floating args, so they need no release here; a failed call gives a
    // null pointer.
    return GVariantPtr(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, e.out()));
  };
  constexpr const char* kServer = "org.freedesktop.Notifications";
  if (GVariantPtr owned = ask("NameHasOwner", g_variant_new("(s)", kServer))) {
    gboolean has = FALSE;
    g_variant_get(owned.get(), "(b)", &has);
    if (has) return true;
  }
  // A server the bus starts on first use counts as present.
  if (GVariantPtr names = ask("ListActivatableNames", nullptr)) {
    GVariantIter* iter = nullptr;
    g_variant_get(names.get(), "(as)", &iter);
    const gchar* name = nullptr;
    bool found = false;
    // The "&s" format lends the string without copying it, so leaving the loop early leaks
    // nothing.
    while (!found && g_variant_iter_loop(iter, "&s", &name))
      found = std::strcmp(name, kServer) == 0;
    g_variant_iter_free(iter);
    return found;
  }
  return false;
}

// on_open drops addresses while no handler is set. For an address given at launch, the setup
// callback is the last moment to set one.
void GtkPlatform::on_open_urls(std::function<void(const std::vector<std::string>&)> handler) {
  impl_->open_handler = std::move(handler);
}

std::optional<Json> GtkPlatform::window_properties(const std::string& label) const {
  auto w = impl_->find(label);
  if (!w) return std::nullopt;
  GtkWindow* win = w->gtk_window();
  int width = 0, height = 0;
  gtk_window_get_size(win, &width, &height);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  // "transparent" tells whether the window really got the RGBA visual, which depends on the screen
  // as well as on the WindowSpec.
  Json out = {{"visible", w->visible.load()},
              {"width", width},
              {"height", height},
              {"decorated", static_cast<bool>(gtk_window_get_decorated(win))},
              {"transparent", rgba && gtk_widget_get_visual(GTK_WIDGET(win)) == rgba}};
  // As the window manager sees it, once the window exists on the server.
  if (auto state = gtk::wm_state(win)) {
    out["keepAbove"] = state->above;
    out["sticky"] = state->sticky;
    out["skipTaskbar"] = state->skip_taskbar;
  } else {
    // Null means the state isn't known, as opposed to false, which means the window manager
    // reports it as off.
    out["keepAbove"] = out["sticky"] = out["skipTaskbar"] = nullptr;
  }
  return out;
}

}  // namespace quenlow::platform
