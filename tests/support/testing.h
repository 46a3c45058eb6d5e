#pragma once
// Test support: temporary folders and a host whose main loop runs on its own thread.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "host/host.h"
#include "platform/headless/headless_platform.h"

namespace quenlow::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& p, const std::string& content);
std::string read_file(const std::filesystem::path& p);

// The headless platform with its loop running on a background thread that acts as the main
// thread, and a Host over it. allow_all admits every service command (the capability list
// is tested on its own).
class HostFixture {
 public:
  explicit HostFixture(Host::Acl acl = nullptr);
  ~HostFixture();
  platform::HeadlessPlatform& platform() { return platform_; }
  Host& host() { return *host_; }
  // Calls a command as the page of `label` would and waits for the answer.
  Outcome call(const std::string& cmd, const Json& args = Json::object(),
               const std::string& label = "main");
  // The same call, answered with the text a page's bridge receives ({"ok": ...} or {"err": ...}).
  std::string reply(const std::string& cmd, const Json& args = Json::object(),
                    const std::string& label = "main");
  // Runs fn on the main thread and waits.
  void on_main(const std::function<void()>& fn);

 private:
  platform::HeadlessPlatform platform_;
  std::unique_ptr<Host> host_;
  std::thread loop_;
};

}  // namespace quenlow::test
