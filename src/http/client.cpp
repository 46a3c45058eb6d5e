/*
 * Sends one blocking HTTP request through libcurl and turns the outcome into a Response or an
 * Error. A Client owns one curl handle and the root certificates chosen when it was created; each
 * send() resets that handle, sets its options afresh and runs the transfer. While it runs, curl
 * calls on_header and on_body, which record status, headers and body in a Transfer on send()'s
 * stack. Afterwards send() reads the flags there to tell a failed request from an answer whose
 * body broke off. The trust override is shared by the whole process and guarded by a mutex.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <span>

#include "core/embedded.h"
#include "http/http.h"
#include "http/trust.h"

namespace quenlow {
std::span<const EmbeddedFile> ca_bundle_files();
}

namespace quenlow::http {

namespace detail {
namespace {
// Guards trust_pem, which one thread may replace while another creates a client.
std::mutex trust_m;
std::shared_ptr<const std::string> trust_pem;
}  // namespace

// Hands out shared ownership, so a client that took the old text keeps it alive after
// set_trust_override() swaps or clears it.
std::shared_ptr<const std::string> trust_override() {
  std::lock_guard lock(trust_m);
  return trust_pem;
}

void set_trust_override(std::optional<std::string> pem) {
  std::lock_guard lock(trust_m);
  if (pem)
    trust_pem = std::make_shared<const std::string>(std::move(*pem));
  else
    trust_pem.reset();
}

// Built on the first call and kept in a static, so the returned view stays valid for later
// transfers that point curl straight at it.
std::string_view builtin_bundle() {
  static const std::string bundle = [] {
    std::string all;
    for (const auto& f : ca_bundle_files()) {
      // Compressed bytes are not PEM text and would spoil the joined bundle.
      if (f.compressed || f.size == 0) continue;
      all.append(reinterpret_cast<const char*>(f.data), f.size);
      // Without a closing newline, the next file's first line would run on from this one's last.
      // The size check above ensures that back() has a character to look at.
      if (all.back() != '\n') all.push_back('\n');
    }
    return all;
  }();
  return bundle;
}
}  // namespace detail

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

// Called from both create() and parse_web_url(), because check_web_url() can reach curl before a
// client exists. The once_flag lets concurrent first callers wait for a single initialisation.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  // The size test must come first: this form of std::equal reads as many characters from b as a
  // has. The casts matter because std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Also strips the line ending that curl leaves on header lines, so the blank line "\r\n" that
  // closes a header block comes out empty, which on_header relies on.
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Used for methods and header names. An empty text, a blank, a colon or a line break fails, so
// neither can spill into the rest of the request line or header.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

bool has_line_break(std::string_view s) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it. A
  // NUL counts because the header line is later passed on as a C string, which would be cut there.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// What one transfer has seen so far; the callbacks fill it.
struct Transfer {
  bool follow = false;
  bool read_body = true;
  std::optional<std::size_t> max_body;

  int status = 0;
  Headers headers;
  // A 3xx without Location, such as a 304, has nowhere to go and is kept as the final answer.
  bool has_location = false;
  bool final_headers = false;  // the answer that will be kept has all its headers
  bool stopped = false;        // we ended the transfer after the headers on purpose
  bool too_large = false;
  bool sink_refused = false;  // the caller's body sink asked to stop
  std::size_t received = 0;   // body bytes of the final answer so far
  // Points at the request's function, which may itself be empty; on_body therefore tests both the
  // pointer and the function.
  const std::function<bool(int, const Headers&, std::string_view)>* sink = nullptr;
  std::string body;
};

// curl calls this once per header line, with the status line and the closing blank line included;
// the data is not NUL-terminated. Returning len accepts the line, and any other count makes curl
// end the transfer with CURLE_WRITE_ERROR.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  std::string_view line(data, len);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response begins (an interim 1xx, or the target of a redirect).
    t->headers.clear();
    t->has_location = false;
    t->final_headers = false;
    // In "HTTP/1.1 404 Not Found" the blank is at 8, so the three characters from 9 give 404. A
    // line without a blank gives status 0.
    auto sp = line.find(' ');
    t->status =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return len;
  }
  if (t->final_headers) return len;  // trailers of a chunked body
  std::string_view content = trim(line);
  if (content.empty()) {
    // With following on, a 302 with Location is only a stop on the way: final_headers stays false
    // and the next status line clears its headers. With following off, the same 302 is the final
    // answer.
    bool redirect = t->follow && t->status >= 300 && t->status < 400 && t->has_location;
    if (t->status >= 200 && !redirect) {
      t->final_headers = true;
      if (!t->read_body) {
        t->stopped = true;
        return 0;  // ends the transfer; the caller does not want the body
      }
    }
    return len;
  }
  auto colon = content.find(':');
  if (colon == std::string_view::npos) return len;
  std::string name(trim(content.substr(0, colon)));
  std::string value(trim(content.substr(colon + 1)));
  if (iequals(name, "location")) t->has_location = true;
  t->headers.emplace_back(std::move(name), std::move(value));
  return len;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  // Body bytes prove that the headers of this answer are complete; from here on a failure belongs
  // to the body, and later header lines are trailers.
  t->final_headers = true;
  // Tested before anything is stored or passed on. With a limit of 10 and 8 bytes received, a
  // piece of 2 is accepted and a piece of 3 is refused whole.
  if (t->max_body && t->received + len > *t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->received += len;
  if (t->sink && *t->sink) {
    if (!(*t->sink)(t->status, t->headers, std::string_view(data, len))) {
      t->sink_refused = true;
      return 0;
    }
    return len;
  }
  t->body.append(data, len);
  return len;
}

// Parses an absolute address into `out`; only http and https are admitted.
Status<std::string> parse_web_url(const std::string& text, UrlPtr& out) {
  global_init();
  out.reset(curl_url());
  if (!out) return Err(std::string("out of memory"));
  // Without flags curl neither guesses nor adds a scheme, so "example.com/x" is an error.
  if (CURLUcode uc = curl_url_set(out.get(), CURLUPART_URL, text.c_str(), 0); uc != CURLUE_OK)
    return Err(std::string(curl_url_strerror(uc)));
  char* scheme = nullptr;
  curl_url_get(out.get(), CURLUPART_SCHEME, &scheme, 0);
  // The scheme text is allocated by curl, so it is copied before being given back with curl_free.
  std::string s = scheme ? scheme : "";
  curl_free(scheme);
  if (s != "http" && s != "https") return Err(std::string("the scheme is not http or https"));
  return ok();
}

Error build_error(const std::string& what) { return Error{Error::Kind::Build, what}; }

}  // namespace

// Held through a pointer, so errbuf, whose address curl is given, stays put when a Client is
// moved.
struct Client::Impl {
  EasyPtr easy;
  ClientOptions options;
  std::shared_ptr<const std::string> trust;  // a test's bundle, else null (built-in)
  char errbuf[CURL_ERROR_SIZE] = {};
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
// The destructor and the moves are defined here because unique_ptr needs the complete Impl to
// delete it. A moved-from Client has no Impl and must not send.
Client::~Client() = default;

Result<Client, Error> Client::create(ClientOptions options) {
  global_init();
  auto impl = std::make_unique<Impl>();
  impl->easy.reset(curl_easy_init());
  if (!impl->easy) return Err(build_error("could not start a transfer handle"));
  impl->options = options;
  // Taken once per client: a later override affects only clients created after it.
  impl->trust = detail::trust_override();
  if (!impl->trust && detail::builtin_bundle().empty())
    return Err(build_error("no trusted root certificates"));
  // Prove once that this libcurl takes an in-memory bundle, so send() cannot fall back to the
  // system's store.
  curl_blob probe{const_cast<char*>(""), 0, CURL_BLOB_NOCOPY};
  CURLcode rc = curl_easy_setopt(impl->easy.get(), CURLOPT_CAINFO_BLOB, &probe);
  if (rc != CURLE_OK)
    return Err(build_error(std::string("in-memory root certificates: ") + curl_easy_strerror(rc)));
  // Tried here because send() ignores the result of setting its protocol lists. The value itself
  // does not last, as send() resets the handle.
  rc = curl_easy_setopt(impl->easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  if (rc != CURLE_OK)
    return Err(build_error(std::string("protocol limit: ") + curl_easy_strerror(rc)));
  return Client(std::move(impl));
}

Result<Response, Error> Client::send(const Request& request) {
  auto request_error = [](std::string message) {
    return Err(Error{Error::Kind::Request, std::move(message)});
  };

  UrlPtr url;
  if (auto parsed = parse_web_url(request.url, url); !parsed)
    return request_error("invalid address: " + parsed.error());
  if (!is_token(request.method)) return request_error("invalid method");

  // Headers as given; a value with a line break would smuggle in another header.
  ListPtr list;
  bool list_ok = true;
  // Appending returns the same head except for the first line. Resetting the pointer to the head
  // it already holds would free the list still in use, hence the comparison. A failed append
  // leaves the list intact and is reported once after all lines.
  auto add = [&](const std::string& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!head)
      list_ok = false;
    else if (head != list.get())
      list.reset(head);
  };
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return request_error("invalid header name");
    if (has_line_break(value))
      return request_error("the value of header " + name + " holds a line break");
    if (iequals(name, "content-type")) has_content_type = true;
    // "Name:" alone would tell curl to drop the header; "Name;" sends it empty.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // A name with nothing after the colon removes a header curl would add by itself; here it avoids
  // the pause for a "100 Continue" before larger bodies.
  add("Expect:");
  // A POST with an empty body still counts as sending one, and so does a GET with a non-empty
  // body.
  bool sends_body = !request.body.empty() || (request.method != "GET" && request.method != "HEAD");
  // Otherwise curl would label the body application/x-www-form-urlencoded.
  if (sends_body && !has_content_type) add("Content-Type:");
  if (!list_ok) return request_error("out of memory");

  CURL* h = impl_->easy.get();
  // Drops the options of the previous send(), including pointers to its finished locals, but keeps
  // open connections for reuse.
  curl_easy_reset(h);
  Transfer t;
  t.follow = impl_->options.max_redirects > 0;
  t.read_body = request.read_body;
  t.max_body = request.max_body;
  t.sink = &request.on_body_piece;
  if (request.https_only && request.url.rfind("https://", 0) != 0)
    return request_error("the address is not https");
  const char* protocols = request.https_only ? "https" : "http,https";

  std::string_view bundle =
      impl_->trust ? std::string_view(*impl_->trust) : detail::builtin_bundle();
  // curl does not copy the bundle: the text must live until the transfer ends, which Impl's shared
  // pointer or the static bundle ensures.
  curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_NOCOPY};

  impl_->errbuf[0] = '\0';
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, impl_->errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  // A redirect outside this list fails before final_headers is set, so it comes back as
  // Error::Kind::Request.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, t.follow ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(impl_->options.max_redirects));
  // curl takes 0 as no time limit at all.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->options.timeout.count()));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Clears certificate paths that curl may have been built with, leaving the blob as the source of
  // roots.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  if (CURLcode rc = curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob); rc != CURLE_OK)
    return Err(build_error(std::string("in-memory root certificates: ") + curl_easy_strerror(rc)));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Quenlow/" QUENLOW_VERSION);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  if (request.method == "GET" && request.body.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD" && request.body.empty()) {
    // Tells curl that no body follows; a mere change of the method word would leave it waiting for
    // one.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // POSTFIELDS below already makes this a POST; CUSTOMREQUEST only replaces the method word, for
    // instance with PUT.
    if (request.method != "POST")
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The explicit size lets the body contain NUL bytes or be empty. curl reads the body in place,
    // so the request must stay unchanged until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }

  CURLcode rc = curl_easy_perform(h);

  auto describe = [&] {
    return impl_->errbuf[0] ? std::string(impl_->errbuf) : std::string(curl_easy_strerror(rc));
  };
  // An error counts against the request only if no final headers came. A timeout while connecting
  // returns here; one halfway through the body goes on and becomes body_error.
  if (rc != CURLE_OK && !(t.stopped && rc == CURLE_WRITE_ERROR) && !t.final_headers &&
      !t.too_large) {
    Error e{Error::Kind::Request, describe()};
    e.timed_out = rc == CURLE_OPERATION_TIMEDOUT;
    return Err(std::move(e));
  }

  Response r;
  r.status = t.status;
  r.headers = std::move(t.headers);
  // The address belongs to the handle, so it is copied into the response.
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  r.url = effective ? effective : request.url;
  // The flags are tested before rc because stopping on purpose, a refusing sink and an oversized
  // body all surface as the same CURLE_WRITE_ERROR. In the failing cases the bytes gathered so far
  // are dropped.
  if (t.too_large) {
    r.body_error = Error{Error::Kind::TooLarge,
                         "the body is longer than " + std::to_string(*t.max_body) + " bytes"};
  } else if (t.sink_refused) {
    r.body_error = Error{Error::Kind::Body, "the body's receiver stopped the transfer"};
  } else if (t.stopped) {
    // The body was not wanted: nothing to report.
  } else if (rc != CURLE_OK) {
    Error e{Error::Kind::Body, describe()};
    e.timed_out = rc == CURLE_OPERATION_TIMEDOUT;
    r.body_error = std::move(e);
  } else {
    r.body = std::move(t.body);
  }
  return r;
}

// Returns a copy; nullopt means absent, while a header sent without a value gives an empty string.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

Status<std::string> check_web_url(const std::string& url) {
  UrlPtr u;
  return parse_web_url(url, u);
}

}  // namespace quenlow::http
