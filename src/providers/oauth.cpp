/*
 * Signs the user in to OpenRouter through the browser and checks provider keys and model ids over
 * HTTP. The sign-in makes a verifier and its challenge, opens the loopback listener, sends the
 * browser to the authorisation page and trades the returned code plus the verifier for an API key.
 * The probe and the model check are single requests whose answers are reduced to a short status.
 * The request functions block, so the commands run them as jobs on the shared runtime and turn
 * failures into error records. Addresses come from current_endpoints(), which a test can override.
 */
#include "providers/oauth.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>

#include "core/json_input.h"
#include "core/runtime.h"
#include "core/text.h"
#include "core/token.h"
#include "http/http.h"
#include "providers/callback.h"
#include "providers/seams.h"

namespace quenlow::providers {

using namespace std::chrono_literals;

namespace {

// Guards endpoints_override, which jobs on runtime threads read while a test may be changing it.
std::mutex endpoints_m;
// Empty means the product's own addresses apply.
std::optional<Endpoints> endpoints_override;

Err<OauthError> fail(const char* code, std::string message) {
  return Err(OauthError{code, std::move(message)});
}

bool is_2xx(int status) { return status >= 200 && status <= 299; }

// The JSON reader's description of a fault, without the "last read" excerpt: a truncated
// answer could otherwise put part of a key into the message.
Result<Json, std::string> parse_json(const std::string& text) {
  auto read = json_input::read(text);
  if (read.ok()) return std::move(read).value();
  std::string m = std::move(read).error().message;
  // This marker has to match the wording of json_input's messages; if it is not found, the message
  // goes out whole.
  auto excerpt = m.find("; last read:");
  if (excerpt != std::string::npos) m.erase(excerpt);
  return Err(std::move(m));
}

// A body shown in a message must not repeat the key that was sent with the request.
std::string without_key(std::string text, const std::string& key) {
  // An empty key would match at every position, so very short keys leave the text as it is.
  if (key.size() < 8) return text;
  // The search resumes after the 10 characters of "[redacted]", so the replacement itself is never
  // scanned again.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 10))
    text.replace(at, key.size(), "[redacted]");
  return text;
}

// The code names the caller's stage ("exchange", "probe" or "validate"), so a client that cannot
// be created is reported under the same code as that stage's other failures.
Result<http::Client, OauthError> client_for(const char* code, std::chrono::milliseconds limit) {
  auto c = http::Client::create({.timeout = limit});
  if (!c.ok()) return fail(code, "HTTP client error: " + c.error().message);
  return std::move(c).value();
}

// Integers and fractions both count. A missing member, a null, a text or a non-object parent gives
// an empty optional, which callers treat as "not reported" rather than as zero.
std::optional<double> number_member(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Json amount(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// The opener belongs to the main thread; the command waits for its answer.
Status<std::string> open_in_browser(platform::Platform& platform, const std::string& url) {
  auto promise = std::make_shared<std::promise<Status<std::string>>>();
  auto answer = promise->get_future();
  platform.loop().run_on_main(
      [&platform, promise, url] { promise->set_value(platform.opener().open_url(url)); });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return Err(std::string("the application is shutting down"));
  }
}

Outcome as_outcome(const Result<std::string, OauthError>& r) {
  if (r.ok()) return done(Json(r.value()));
  return Err(to_json(r.error()));
}

Outcome connect_openrouter(Host& host) {
  Pkce pkce = make_pkce();
  auto listener = CallbackListener::open();
  if (!listener.ok()) return Err(to_json(listener.error()));
  std::string redirect =
      "http://localhost:" + std::to_string(listener.value()->port()) + "/callback";
  auto url = build_authorize_url(redirect, pkce.challenge);
  if (!url.ok()) return Err(to_json(url.error()));

  // The clock starts before the browser is asked for, so time spent waiting for the main thread
  // counts against the limit.
  auto deadline = std::chrono::steady_clock::now() + callback_wait();
  if (auto opened = open_in_browser(host.platform(), url.value()); !opened.ok())
    return Err(to_json(
        OauthError{"open_browser", "Could not open the browser to connect: " + opened.error()}));

  auto code = wait_for_callback(listener.value()->receiver(), deadline);
  listener.value().reset();  // the port closes on every way out
  if (!code.ok()) return Err(to_json(code.error()));

  // Code and verifier are copied into the job, so it holds no reference to this frame. The request
  // has its own 30-second limit, apart from the browser deadline.
  auto exchange = Runtime::shared().blocking([code = code.value(), verifier = pkce.verifier] {
    return exchange_code_for_key(code, verifier);
  });
  // An exception thrown inside the job comes out of get(); here it becomes an "exchange" record.
  try {
    return as_outcome(exchange.get());
  } catch (const std::exception& e) {
    return Err(
        to_json(OauthError{"exchange", std::string("Key exchange task failed: ") + e.what()}));
  }
}

}  // namespace

const Endpoints& product_endpoints() {
  // Filled by position, in the order the fields are declared in Endpoints; reordering those fields
  // without this list would send requests to the wrong host.
  static const Endpoints e{
      "https://openrouter.ai",
      "https://openrouter.ai",
      "https://api.openai.com",
      "https://api.anthropic.com",
  };
  return e;
}

// Answers a copy made under the lock, so the caller can go on using it while the override changes.
Endpoints current_endpoints() {
  std::lock_guard lock(endpoints_m);
  return endpoints_override.value_or(product_endpoints());
}

void detail::set_endpoints_override(std::optional<Endpoints> endpoints) {
  std::lock_guard lock(endpoints_m);
  endpoints_override = std::move(endpoints);
}

std::string base64url(std::span<const unsigned char> bytes) {
  // Base64 gives 4 characters for each started group of 3 bytes, and EVP_EncodeBlock adds a
  // terminating NUL, hence the extra 1. For 32 bytes that is 4 * 11 + 1 = 45.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  // The returned count leaves the NUL out: 44 for 32 bytes, and 43 once the single '=' is stripped
  // below.
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

// Hashes the verifier's characters, not the random bytes behind them, because the server only ever
// sees the text. The 32-byte digest encodes to 43 characters.
std::string challenge_for(std::string_view verifier) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is unavailable");
  // Only the first len bytes are digest; the array is sized for the largest hash OpenSSL supports.
  return base64url(std::span<const unsigned char>(digest.data(), len));
}

Pkce make_pkce() {
  std::array<unsigned char, 32> random{};
  token::fill_random(random);
  Pkce p;
  p.verifier = base64url(random);
  p.challenge = challenge_for(p.verifier);
  return p;
}

Result<std::string, OauthError> build_authorize_url(const std::string& redirect,
                                                    const std::string& challenge) {
  std::string query = "callback_url=" + http::form_encode(redirect) +
                      "&code_challenge=" + http::form_encode(challenge) +
                      "&code_challenge_method=" + http::form_encode("S256");
  // The parser checks the site's address and sets the path; the query is appended as encoded
  // here (the parser would rewrite its escapes in lower case).
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return fail("authorize_url", "Bad authorize URL: out of memory");
  auto bad = [](CURLUcode uc) {
    return fail("authorize_url", std::string("Bad authorize URL: ") + curl_url_strerror(uc));
  };
  if (auto uc =
          curl_url_set(u.get(), CURLUPART_URL, current_endpoints().openrouter_site.c_str(), 0))
    return bad(uc);
  if (auto uc = curl_url_set(u.get(), CURLUPART_PATH, "/auth", 0)) return bad(uc);
  // A null pointer clears a part. A query or fragment left over from the configured address would
  // otherwise come before the "?" appended at the end.
  if (auto uc = curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0)) return bad(uc);
  if (auto uc = curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0)) return bad(uc);
  char* text = nullptr;
  if (auto uc = curl_url_get(u.get(), CURLUPART_URL, &text, 0)) return bad(uc);
  // libcurl allocated the text, so it is copied here and handed back through curl_free.
  std::string out = text;
  curl_free(text);
  return out + "?" + query;
}

// The verifier leaves the process here for the first time; the server can hash it and compare the
// result with the challenge sent through the browser.
Result<std::string, OauthError> exchange_code_for_key(const std::string& code,
                                                      const std::string& verifier) {
  Json body = Json::object();
  body["code"] = code;
  body["code_challenge_method"] = "S256";
  body["code_verifier"] = verifier;

  http::Client client = TRY(client_for("exchange", 30s));
  http::Request req;
  req.method = "POST";
  req.url = current_endpoints().openrouter_api + "/api/v1/auth/keys";
  req.headers = {{"content-type", "application/json"}};
  req.body = body.dump();
  auto res = client.send(req);
  if (!res.ok()) return fail("exchange", "Could not reach OpenRouter: " + res.error().message);
  const http::Response& r = res.value();
  // Checked before the status, because the rejection message below quotes the body.
  if (r.body_error) return fail("exchange", "Could not read response: " + r.body_error->message);
  std::string text = text::lossy_utf8(r.body);
  if (!is_2xx(r.status))
    return fail("exchange", "OpenRouter rejected the key exchange (" + http::status_text(r.status) +
                                "): " + text);
  auto parsed = parse_json(text);
  if (!parsed.ok()) return fail("exchange", "Unexpected response: " + parsed.error());
  const Json& j = parsed.value();
  // Only a text counts as a key; a null or a number under "key" ends in the error below.
  if (j.is_object() && j.contains("key") && j["key"].is_string())
    return j["key"].get<std::string>();
  return fail("exchange", "OpenRouter did not return a key.");
}

// Amounts that are not known are written as null, so the four members are present in any case.
Json CreditProbe::to_json() const {
  Json r = Json::object();
  r["status"] = status;
  r["limitUsd"] = amount(limit_usd);
  r["usageUsd"] = amount(usage_usd);
  r["remainingUsd"] = amount(remaining_usd);
  return r;
}

// Reads the key's limits and decides whether it can be used. A refused key is a result, not an
// error; errors are left for a failed request, an unexpected status or an unreadable answer.
Result<CreditProbe, OauthError> probe_key_blocking(const std::string& key) {
  http::Client client = TRY(client_for("probe", 20s));
  http::Request req;
  req.url = current_endpoints().openrouter_api + "/api/v1/key";
  req.headers = {{"authorization", "Bearer " + key}};
  auto res = client.send(req);
  if (!res.ok()) return fail("probe", "Could not reach OpenRouter: " + res.error().message);
  const http::Response& r = res.value();
  // Decided on the status alone and before body_error is looked at, so a broken body does not hide
  // the refusal.
  if (r.status == 401 || r.status == 403)
    return CreditProbe{"unrecognized", std::nullopt, std::nullopt, std::nullopt};
  if (r.body_error) return fail("probe", "Could not read response: " + r.body_error->message);
  std::string text = text::lossy_utf8(r.body);
  if (!is_2xx(r.status))
    return fail("probe", "OpenRouter key check failed (" + http::status_text(r.status) +
                             "): " + without_key(text, key));
  auto parsed = parse_json(text);
  if (!parsed.ok()) return fail("probe", "Unexpected response: " + parsed.error());

  const Json& root = parsed.value();
  Json data = root.is_object() && root.contains("data") ? root["data"] : Json(nullptr);
  // Without a boolean "is_free_tier" the key counts as free tier and ends as "no_credit".
  bool free_tier = true;
  if (data.is_object() && data.contains("is_free_tier") && data["is_free_tier"].is_boolean())
    free_tier = data["is_free_tier"].get<bool>();
  CreditProbe p;
  p.limit_usd = number_member(data, "limit");
  p.usage_usd = number_member(data, "usage");
  p.remaining_usd = number_member(data, "limit_remaining");
  // Worked out only when the provider sent no remaining amount and both other figures are there. A
  // limit of 10 with a usage of 12.5 gives max(-2.5, 0) = 0.
  if (!p.remaining_usd && p.limit_usd && p.usage_usd)
    p.remaining_usd = std::max(*p.limit_usd - *p.usage_usd, 0.0);
  // An unknown remaining amount is not "spent": a paid key without a limit stays "ready".
  bool spent = p.remaining_usd && *p.remaining_usd <= 0;
  p.status = free_tier || spent ? "no_credit" : "ready";
  return p;
}

// Anthropic and OpenAI are asked for the one model and judged by status; OpenRouter is asked for
// its list, which is searched for the id.
Result<std::string, OauthError> validate_model_blocking(const std::string& provider_id,
                                                        const std::string& model_id,
                                                        const std::string& key) {
  const char* provider_name = nullptr;
  if (provider_id == "anthropic")
    provider_name = "Anthropic";
  else if (provider_id == "openai")
    provider_name = "OpenAI";
  else if (provider_id == "openrouter")
    provider_name = "OpenRouter";
  else
    return std::string("unknown");  // no request for a provider we do not know

  http::Client client = TRY(client_for("validate", 20s));
  // One snapshot serves whichever branch is taken.
  Endpoints ep = current_endpoints();
  http::Request req;
  if (provider_id == "anthropic") {
    req.url = ep.anthropic_api + "/v1/models/" + http::encode_path_segment(model_id);
    req.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
    // The status says enough here, so the body is not read.
    req.read_body = false;
  } else if (provider_id == "openai") {
    req.url = ep.openai_api + "/v1/models/" + http::encode_path_segment(model_id);
    req.headers = {{"authorization", "Bearer " + key}};
    req.read_body = false;
  } else {
    req.url = ep.openrouter_api + "/api/v1/models";
    req.headers = {{"authorization", "Bearer " + key}};
  }
  auto res = client.send(req);
  if (!res.ok())
    return fail("validate",
                std::string("Could not reach ") + provider_name + ": " + res.error().message);
  const http::Response& r = res.value();

  if (provider_id != "openrouter") {
    // Other statuses, such as 401, 429 or 500, say nothing about the model and so become
    // "unknown".
    if (is_2xx(r.status)) return std::string("valid");
    if (r.status == 404) return std::string("not_found");
    return std::string("unknown");
  }
  if (!is_2xx(r.status)) return std::string("unknown");
  if (r.body_error) return fail("validate", "Could not read response: " + r.body_error->message);
  auto parsed = parse_json(text::lossy_utf8(r.body));
  if (!parsed.ok()) return fail("validate", "Unexpected response: " + parsed.error());
  const Json& root = parsed.value();
  if (root.is_object() && root.contains("data") && root["data"].is_array()) {
    // The comparison is exact, including case. Entries that are not objects or lack a text "id"
    // are passed over.
    for (const auto& m : root["data"])
      if (m.is_object() && m.contains("id") && m["id"].is_string() &&
          m["id"].get<std::string>() == model_id)
        return std::string("valid");
  }
  // Also reached when the answer parsed but holds no "data" array.
  return std::string("not_found");
}

// The handlers block until their job ends, which for the sign-in includes the wait for the
// browser, so they are registered as Async.
void register_commands(Host& host) {
  host.commands().add("oauth_connect_openrouter", Runs::Async,
                      [](const Args&, CallContext& ctx) { return connect_openrouter(ctx.host); });

  host.commands().add(
      "openrouter_probe_key", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
        std::string key = a.text("key");
        // The key is captured by value. Exceptions from the job surface at job.get() and become a
        // "probe" record.
        auto job = Runtime::shared().blocking([key] { return probe_key_blocking(key); });
        try {
          auto r = job.get();
          if (r.ok()) return done(r.value().to_json());
          return Err(to_json(r.error()));
        } catch (const std::exception& e) {
          return Err(
              to_json(OauthError{"probe", std::string("Credit probe task failed: ") + e.what()}));
        }
      });

  host.commands().add("validate_ai_model", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    std::string provider = a.text("providerId");
    std::string model = a.text("modelId");
    std::string key = a.text("key");
    auto job =
        Runtime::shared().blocking([=] { return validate_model_blocking(provider, model, key); });
    try {
      auto r = job.get();
      if (!r.ok()) return Err(to_json(r.error()));
      Json v = Json::object();
      // "unknown" and "not_found" are successful answers too; only a failed check takes the error
      // path.
      v["status"] = r.value();
      return done(v);
    } catch (const std::exception& e) {
      return Err(
          to_json(OauthError{"validate", std::string("Model check task failed: ") + e.what()}));
    }
  });
}

}  // namespace quenlow::providers
