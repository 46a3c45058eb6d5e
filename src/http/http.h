#pragma once
// A small blocking HTTP client for the host's outgoing requests (provider checks, the sign-in
// key exchange, image and PDF downloads). One request at a time per Client; build one per call.
//
// TLS trusts only the root certificates carried inside the executable (never the system's
// store), so a root installed only on this machine is not trusted. Only http and https are
// spoken, also after a redirect.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quenlow::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Error {
  enum class Kind {
    Build,     // the client could not be set up
    Request,   // nothing usable came back: bad address, refused scheme, DNS, connect, TLS, limit
    Body,      // the final status and headers arrived, reading the body failed
    TooLarge,  // the body is longer than Request::max_body
  };
  Kind kind;
  std::string message;     // a description of the fault, without the request's headers or body
  bool timed_out = false;  // the total time limit ended the exchange
};

struct ClientOptions {
  // From connecting to the end of the body, redirects included.
  std::chrono::milliseconds timeout{30000};
  // Redirects followed per request (http and https targets only); 0 answers the 3xx itself.
  int max_redirects = 10;
};

struct Request {
  std::string method = "GET";  // "GET", "POST", "HEAD", or any other token
  std::string url{};   // "http://..." or "https://...", already encoded (a blank does not parse)
  Headers headers{};   // a value holding a line break is refused (it would add a header)
  std::string body{};  // sent when non-empty or when the method is not GET/HEAD
  // Longest body accepted, that size included; a longer one ends as Error::Kind::TooLarge.
  std::optional<std::size_t> max_body{};
  // false: stop once the final status and headers are in (the body is left unread).
  bool read_body = true;
  // Only https, also after a redirect (a plain-http target fails as Error::Kind::Request).
  bool https_only = false;
  // When set, the final answer's body goes here piece by piece as it arrives (with that
  // answer's status and headers) instead of into Response::body; answering false ends the
  // transfer, which Response::body_error then reports.
  std::function<bool(int status, const Headers& headers, std::string_view piece)> on_body_piece{};
};

struct Response {
  int status = 0;
  Headers headers;   // of the final response, in arrival order, names as sent
  std::string url;   // the address that answered (after redirects)
  std::string body;  // the whole body when body_error is empty
  // Set when the body could not be read whole (Body or TooLarge); status and headers stand.
  std::optional<Error> body_error;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

class Client {
 public:
  // Fails with Error::Kind::Build when the transfer machinery or the trusted roots cannot be set.
  static Result<Client, Error> create(ClientOptions options = {});
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // The request, waiting at most the total time limit. A status outside 2xx is an answer, not
  // an error. Failures before the final headers are Error::Kind::Request; later ones land in
  // Response::body_error.
  Result<Response, Error> send(const Request& request);

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The reason phrase of a status ("Not Found"), empty when the table has none.
std::string_view reason_phrase(int status);
// The status as number and reason phrase: "404 Not Found", "599 <unknown status code>".
std::string status_text(int status);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank becomes "+",
// every other byte "%XX".
std::string form_encode(std::string_view text);
// The pairs of an application/x-www-form-urlencoded text ("a=1&b=x+y"), decoded, in order;
// empty pieces are skipped, a piece without "=" has an empty value. Not UTF-8-checked.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text);
// One path segment: everything but RFC 3986 pchar is "%XX" (so "/", "?", "#", "%" are), and
// the segments "." and ".." are written "%2E" and "%2E%2E" so they cannot climb the path.
std::string encode_path_segment(std::string_view text);
// Whether `url` parses as an absolute http or https address; the parser's text otherwise.
Status<std::string> check_web_url(const std::string& url);

}  // namespace quenlow::http
