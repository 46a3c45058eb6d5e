#pragma once
// OpenRouter sign-in (OAuth with PKCE through a loopback listener) and the provider checks of
// the AI settings: the OpenRouter key probe and the model check. All of them answer values;
// keys never reach a log line or an error message.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"

namespace quenlow::providers {

// The error record of these commands: {code, message}, in that order.
using OauthError = ErrorRecord;

// The provider addresses this product talks to.
struct Endpoints {
  std::string openrouter_site;  // the authorisation page lives under "/auth"
  std::string openrouter_api;   // "/api/v1/auth/keys", "/api/v1/key", "/api/v1/models"
  std::string openai_api;       // "/v1/models/{id}"
  std::string anthropic_api;    // "/v1/models/{id}"
};
const Endpoints& product_endpoints();
// What requests use now: the product's addresses unless a test has pointed them elsewhere.
Endpoints current_endpoints();

// --- sign-in ---
std::string base64url(std::span<const unsigned char> bytes);  // unpadded, URL-safe alphabet
struct Pkce {
  std::string verifier;   // 32 random bytes, 43 characters
  std::string challenge;  // S256 of the verifier's text, 43 characters
};
Pkce make_pkce();
std::string challenge_for(std::string_view verifier);
// The authorisation page with exactly callback_url, code_challenge, code_challenge_method=S256.
Result<std::string, OauthError> build_authorize_url(const std::string& redirect,
                                                    const std::string& challenge);
// POST "/api/v1/auth/keys" (30 seconds); blocking. Answers the API key.
Result<std::string, OauthError> exchange_code_for_key(const std::string& code,
                                                      const std::string& verifier);

// --- key probe and model check ---
struct CreditProbe {
  std::string status;  // "ready", "no_credit", "unrecognized"
  std::optional<double> limit_usd, usage_usd, remaining_usd;
  Json to_json() const;  // {status, limitUsd, usageUsd, remainingUsd}
};
// GET "/api/v1/key" (20 seconds); blocking.
Result<CreditProbe, OauthError> probe_key_blocking(const std::string& key);
// "valid", "not_found" or "unknown" (20 seconds); blocking.
Result<std::string, OauthError> validate_model_blocking(const std::string& provider_id,
                                                        const std::string& model_id,
                                                        const std::string& key);

// oauth_connect_openrouter, openrouter_probe_key, validate_ai_model (all asynchronous).
void register_commands(Host& host);

}  // namespace quenlow::providers
