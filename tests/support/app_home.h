#pragma once
// A test's own HOME: a fresh folder set as $HOME, with $XDG_DATA_HOME unset so the app's data
// folder (config.json, and through it the workspace, its image pool and vault) lies under it,
// and the workspace module started for a test identifier.
#include <cstdlib>
#include <string>

#include "support/testing.h"
#include "workspace/config.h"

namespace quenlow::test {

class AppHome : public TempDir {
 public:
  explicit AppHome(const std::string& identifier = "com.quenlow.test") {
    ::setenv("HOME", str().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    workspace::init(identifier);
  }
};

}  // namespace quenlow::test
