#pragma once
// The headless backend's HTTP face on 127.0.0.1: the interface's assets with the HTTP page
// bridge injected, the invoke and event routes, the image scheme and the /__test routes.
#include <memory>
#include <string>

#include "platform/headless/headless_platform.h"

namespace quenlow::platform {

class HttpBridge {
 public:
  HttpBridge(HeadlessPlatform& platform, std::string token);
  ~HttpBridge();
  // Binds a free port on 127.0.0.1 and serves on background threads; answers the port.
  int start();
  void stop();
  const std::string& token() const { return token_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string token_;
};

// 32 random bytes as lower-case hex.
std::string random_token();

}  // namespace quenlow::platform
