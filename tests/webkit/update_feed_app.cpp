// The desktop application (the same start-up, platform and interface as build/quenlow) with its
// updater pointed at a loopback HTTPS feed of this process, trusted through the HTTP client's
// test seam: the feed offers 1.3.0, and its download does not match its signature. The real
// updater refuses it, so the banner's refusal can be seen in the real window. Test-only: built
// beside the tests, never installed.
//   quenlow-update-feed-gtk --identifier ID
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/testing.h"
#include "platform/gtk/gtk_platform.h"
#include "shell/startup.h"
#include "support/fake_http.h"
#include "support/minisign.h"
#include "update/commands.h"
#include "update/flag.h"

int main(int argc, char** argv) {
  using namespace quenlow;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto chosen = shell::identifier_argument(args);
  if (!chosen.ok() || chosen.value().empty()) {
    std::fprintf(stderr, "usage: quenlow-update-feed-gtk --identifier ID\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  const test::TlsIdentity tls = test::make_ca_signed_identity();
  http::testing::trust_only(tls.ca_pem);
  test::Signer signer;
  const std::string artifact(256 * 1024, 'q');
  const std::string signature = signer.sign(artifact + "but another file");
  test::FakeServer feed(tls);
  feed.routes().Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    Json manifest = {
        {"version", "1.3.0"},
        {"notes", "Faster graph"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", feed.base() + "/quenlow"}, {"signature", signature}}}}}};
    res.set_content(manifest.dump(), "application/json");
  });
  feed.routes().Get("/quenlow", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(artifact, "application/octet-stream");
  });
  feed.start();

  // What an installation would replace: a file of its own, never this executable.
  const std::filesystem::path target = std::filesystem::temp_directory_path() /
                                       ("quenlow-update-target-" + std::to_string(getpid()));
  std::ofstream(target) << "the installed executable";

  auto platform = platform::make_gtk_platform(chosen.value());
  shell::RunOptions options;
  options.identifier = chosen.value();
  options.on_host_ready = [&](Host& host) {
    update::set_enabled(true);
    update::register_commands(
        host, {feed.base() + "/latest.json", signer.public_key(), "1.2.0", target.string()});
  };
  int status = shell::run_with(*platform, options);
  std::filesystem::remove(target);
  std::fflush(nullptr);
  _exit(status);
}
