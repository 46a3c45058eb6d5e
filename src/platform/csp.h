#pragma once
// The Content-Security-Policy of every page of the application, sent by the page scheme's
// handler of each backend with each page. The pages hold provider keys, so scripts come only
// from the application's own assets: no inline script, no eval.
//
// One fixed header for all pages, so what it allows is decided here, not by the workspace:
// - img-src: note images, card pictures and draft covers come from any http(s) site, data:
//   addresses, and the image scheme;
// - connect-src: the providers' APIs and any https base address a user sets (the interface
//   accepts only https, or http to this computer), plus plain http to 127.0.0.1 and localhost
//   (a local model server or proxy; the policy's grammar has no form for [::1]); the tile
//   server is the application itself or https;
// - worker-src: the graph layout worker (and the force helpers it starts) and the map workers,
//   all from the application's assets.
// Styles may be inline: the interface and the map renderer set style attributes.

#include <string>

namespace quenlow::platform {

inline const std::string& content_security_policy() {
  static const std::string policy =
      "default-src 'self'; "
      "script-src 'self'; "
      "style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: http: https: corvel-image:; "
      "font-src 'self' data:; "
      "connect-src 'self' corvel-image: https: http://127.0.0.1:* http://localhost:*; "
      "worker-src 'self' blob:; "
      "object-src 'none'; "
      "base-uri 'self'; "
      "form-action 'none'";
  return policy;
}

}  // namespace quenlow::platform
