#pragma once
// The display and session bus of the GTK tests: started here when the environment has none.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quenlow::test {

// Starts a program that ends with this process (its parent-death signal), its standard
// output sent to /dev/null and `line_fd`, when given, as its fd 3. Answers its pid, or -1.
pid_t spawn(const std::vector<std::string>& args, int line_fd = -1);

// Starts a server that writes one line (its display number, its bus address) to fd 3 and
// answers that line, or empty when it did not start within 30 seconds; the server ends
// with this process (its parent-death signal).
std::string start_server(const std::vector<std::string>& args);

// A virtual display of `screen` ("1280x900x24") unless DISPLAY names one, then the X11
// backend of GDK. False when Xvfb did not start.
bool ensure_display(const std::string& screen);

// A private session bus in DBUS_SESSION_BUS_ADDRESS: only when there is none, or always
// when `own` (names claimed by the test must not meet other tests' names). False when
// dbus-daemon did not start.
bool ensure_session_bus(bool own = false);

// Connects to the local socket at `path` and writes `message`, as a peer of the control
// socket does. False when either fails.
bool send_to_socket(const std::string& path, const std::string& message);

}  // namespace quenlow::test
