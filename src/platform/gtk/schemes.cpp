#include "platform/gtk/state.h"

#include <filesystem>

#include "core/quote.h"
#include "core/token.h"
#include "host/host.h"
#include "platform/byte_call.h"
#include "platform/byte_range.h"
#include "platform/csp.h"

namespace quenlow::platform::gtk {

namespace {

// Text assets without a charset are our own UTF-8 files.
std::string with_charset(const std::string& type) {
  if (type.find("charset") != std::string::npos) return type;
  if (type.rfind("text/", 0) == 0 || type == "application/javascript" ||
      type == "application/json" || type == "image/svg+xml")
    return type + "; charset=utf-8";
  return type;
}

void finish_request(WebKitURISchemeRequest* req, int status,
                    const std::vector<std::pair<std::string, std::string>>& headers,
                    const std::string& body) {
  GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(h, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      std::string mime = value.substr(0, value.find(';'));
      while (!mime.empty() && mime.back() == ' ') mime.pop_back();
      webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, response.get());
}

void finish_json(WebKitURISchemeRequest* req, int status, bool ok, const Json& value) {
  finish_request(req, status, {{"Content-Type", "application/json"}}, byte_call_answer(ok, value));
}

// The request's body, read whole: 0, or the status of the refusal (413 larger than the limit,
// 500 a body that could not be read to its end; a cut image must not be stored as whole).
int read_body(WebKitURISchemeRequest* req, std::size_t expected, std::vector<std::uint8_t>& out) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(req));
  if (!stream) return 0;  // no body: zero bytes
  // WebKit passes no Content-Length here: the size the page names saves growing the buffer
  // (which would briefly hold twice the image).
  out.reserve(expected);
  // WebKit hands over a body it already holds, so this reads memory without waiting.
  std::vector<std::uint8_t> chunk(256 * 1024);
  for (;;) {
    gssize n = g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, nullptr);
    if (n == 0) return 0;
    if (n < 0) return 500;
    if (out.size() + static_cast<std::size_t>(n) > kMaxByteCallBody) return 413;
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
}

// One query parameter, decoded; empty when absent.
std::string param(GHashTable* params, const char* name) {
  auto* value = params ? static_cast<const char*>(g_hash_table_lookup(params, name)) : nullptr;
  return value ? value : "";
}

// A call whose byte argument is the body (platform/byte_call.h). The calling window is the
// web view that sent it, never what the page says; the token is the one its bridge holds.
void handle_byte_call(GtkPlatform::Impl& impl, WebKitURISchemeRequest* req) {
  GHashTable* params = nullptr;
  if (GUri* uri =
          g_uri_parse(webkit_uri_scheme_request_get_uri(req), G_URI_FLAGS_ENCODED_QUERY, nullptr)) {
    if (const char* query = g_uri_get_query(uri))
      params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    g_uri_unref(uri);
  }
  std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> owned(params, &g_hash_table_unref);

  std::string label;
  {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    std::lock_guard lock(impl.m);
    for (const auto& [name, w] : impl.windows)
      if (w && w->view == view) label = name;
  }
  if (label.empty() || !::quenlow::token::same_secret(param(params, "token"), impl.token))
    return finish_json(req, 403, false, Json("bridge: call from outside the interface refused"));
  std::vector<std::uint8_t> body;
  if (int refused = read_body(req, size_hint(param(params, "size")), body); refused == 413)
    return finish_json(req, 413, false, Json(body_too_large().message));
  else if (refused)
    return finish_json(req, refused, false, Json("bridge: the body could not be read"));
  auto call = read_byte_call(param(params, "cmd"), param(params, "key"), param(params, "args"),
                             param(params, "size"), std::move(body));
  if (!call.ok()) return finish_json(req, call.error().status, false, Json(call.error().message));
  if (!impl.host) return finish_json(req, 503, false, Json("bridge: no host"));

  // Answered once, on the main thread (an asynchronous command replies from another).
  auto pending =
      std::shared_ptr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req)),
                                              [](WebKitURISchemeRequest* r) { g_object_unref(r); });
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto queue = impl.queue;
  auto reply = [pending, answered, queue](bool ok, Json value) {
    if (answered->exchange(true)) return;
    auto finish = [pending, ok, value = std::move(value)] {
      finish_json(pending.get(), 200, ok, value);
    };
    if (queue->on_main())
      finish();
    else
      queue->post(std::move(finish));
  };
  const ByteCall& c = call.value();
  try {
    impl.host->invoke(label, c.cmd, c.args, reply);
  } catch (const std::exception& e) {
    reply(false, Json(std::string("Command ") + c.cmd + " failed: " + e.what()));
  }
}

void on_app_scheme(WebKitURISchemeRequest* req, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  const char* raw = webkit_uri_scheme_request_get_path(req);
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  if (method && g_ascii_strcasecmp(method, "POST") == 0 && raw && kByteCallPath == raw)
    return handle_byte_call(*impl, req);
  // Asset keys are plain paths; the address escapes what a file name may hold (the glyph
  // ranges' "Noto Sans Regular" folder).
  GChars decoded(raw && *raw ? g_uri_unescape_string(raw, nullptr) : nullptr);
  std::string path = decoded ? decoded.get() : (raw && *raw ? raw : "/");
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
  std::optional<std::string> range;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req))
    if (const char* value = soup_message_headers_get_one(h, "Range")) range = value;
  auto ranged = apply_byte_range(std::move(page->body), range);
  ranged.headers.emplace_back("Content-Type", with_charset(page->content_type));
  ranged.headers.emplace_back("Content-Security-Policy", content_security_policy());
  finish_request(req, ranged.status, ranged.headers, ranged.body);
}

void on_custom_scheme(WebKitURISchemeRequest* req, gpointer data) {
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

}  // namespace quenlow::platform::gtk

namespace quenlow::platform {

using namespace gtk;
namespace fs = std::filesystem;

void GtkPlatform::Impl::ensure_context() {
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
  for (auto& [_, entry] : schemes) register_scheme_on_context(*entry);
}

void GtkPlatform::Impl::register_scheme_on_context(SchemeEntry& entry) {
  if (!context || entry.registered) return;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Secure so a secure page may load it without mixed-content blocking.
  webkit_security_manager_register_uri_scheme_as_secure(security, entry.name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, entry.name.c_str());
  webkit_web_context_register_uri_scheme(context.get(), entry.name.c_str(), on_custom_scheme,
                                         &entry, nullptr);
  entry.registered = true;
}

}  // namespace quenlow::platform

namespace quenlow::platform::gtk {

namespace {

class GtkSchemes final : public Schemes {
 public:
  explicit GtkSchemes(GtkPlatform::Impl& d) : d_(d) {}
  void add(const std::string& scheme, SchemeHandler handler) override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

void GtkSchemes::add(const std::string& scheme, SchemeHandler handler) {
  std::string name = lower(scheme);
  if (name == kPageScheme || name.empty()) {
    log::line("[platform] refusing to register the scheme " + quenlow::quoted(scheme));
    return;
  }
  auto& entry = d_.schemes[name];
  if (entry) {
    entry->handler = std::move(handler);  // the registered callback reads it on each request
    return;
  }
  entry = std::make_unique<SchemeEntry>(SchemeEntry{name, std::move(handler)});
  d_.register_scheme_on_context(*entry);
}

std::unique_ptr<Schemes> make_schemes(GtkPlatform::Impl& d) {
  return std::make_unique<GtkSchemes>(d);
}

}  // namespace quenlow::platform::gtk
