// quenlow-headless: the host without a window system, for tests and benchmarks. It prints
// "listening http://127.0.0.1:PORT token=TOKEN" and serves the interface and the bridge
// there until SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "shell/startup.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/http_bridge.h"

int main(int argc, char** argv) {
  std::string identifier;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--identifier" && i + 1 < argc)
      identifier = argv[++i];
    else if (a.rfind("--identifier=", 0) == 0)
      identifier = a.substr(13);
    else {
      std::fprintf(stderr, "usage: quenlow-headless [--identifier ID]\n");
      return 2;
    }
  }

  // Termination signals are taken by one thread, which ends the loop cleanly.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  quenlow::platform::HeadlessPlatform platform;
  quenlow::platform::HttpBridge bridge(platform, quenlow::platform::random_token());

  std::thread([&platform, set] {
    int sig = 0;
    sigwait(&set, &sig);
    platform.loop().exit(0);
  }).detach();

  quenlow::shell::RunOptions options;
  options.identifier = identifier;
  options.memory_keychain = true;
  options.on_host_ready = [&bridge](quenlow::Host&) {
    int port = bridge.start();
    if (port <= 0) {
      std::fprintf(stderr, "[headless] could not bind 127.0.0.1\n");
      std::exit(1);
    }
    std::cout << "listening http://127.0.0.1:" << port << " token=" << bridge.token() << std::endl;
  };
  int status = quenlow::shell::run_with(platform, options);
  bridge.stop();
  // As the application does: no atexit handlers while runtime threads may still run.
  std::fflush(nullptr);
  _exit(status);
}
