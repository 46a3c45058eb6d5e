#include <unistd.h>

#include <cstdio>

#include "shell/startup.h"

int main(int argc, char** argv) {
  int status = quenlow::run(argc, argv);
  // Leave without atexit handlers and static destructors: worker threads of the shared
  // runtime may still be running, and library clean-ups (OpenSSL's among them) would race them.
  std::fflush(nullptr);
  _exit(status);
}
