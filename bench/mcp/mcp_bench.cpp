// Prints the MCP endpoint's round-trip latency for a ping over loopback HTTP (the host checks,
// forwards "mcp://request", an in-process subscriber answers at once through mcp_respond on
// the main thread) as p50 and p99, and the memory and threads held by 100 requests that wait
// for an answer at the same time.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "mcp/mcp.h"
#include "platform/headless/headless_platform.h"

using namespace quenlow;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kToken = "bench-token";

// Binds with sin_port left at 0, so the kernel picks an unused port, and getsockname reads the
// choice back. The socket is closed before returning so that mcp_start can bind the same port.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

// A field of /proc/self/status in its own unit (kB for VmRSS).
long status_field(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

// Takes the samples by value, so sorting leaves the caller's order alone. The index is cut down to
// a whole number: for 3000 samples, p = 0.99 gives 0.99 * 2999 = 2969.01, hence element 2969. v
// must not be empty, since size() - 1 would wrap.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Sends one ping on a raw socket and returns without reading, so a single thread can leave many
// requests open at once. The caller reads the answer later and closes the descriptor; -1 means the
// connection failed.
int open_request(std::uint16_t port, int id) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
  std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})";
  std::string req = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken +
                    "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  return fd;
}

}  // namespace

int main() {
  platform::HeadlessPlatform platform;
  Host host(platform, [](const std::string&, const std::string&) { return true; });
  // The platform loop gets its own thread, and nothing is invoked until its callback has reported
  // that it runs.
  std::promise<void> ready;
  std::thread loop([&] { platform.loop().run([&] { ready.set_value(); }); });
  ready.get_future().wait();
  mcp::register_commands(host);

  const std::uint16_t port = free_port();
  // Each return after the loop thread has started goes through here: destroying a thread that is
  // still joinable ends the program. mcp_stop comes first, while the loop still runs, and exit
  // must precede join or join would wait forever.
  auto finish = [&](int code) {
    host.invoke_sync("main", "mcp_stop", Json::object());
    platform.loop().exit(code);
    loop.join();
    return code;
  };
  auto started = host.invoke_sync("main", "mcp_start", {{"port", port}, {"token", kToken}});
  if (!started.ok()) {
    std::fprintf(stderr, "mcp_start failed: %s\n", started.error().dump().c_str());
    return finish(1);
  }

  // The interface: answers at once, or holds requests while `hold` is set.
  std::atomic<bool> hold{false};
  // Guards held, which the listener fills while main waits on it and later copies it.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> held;
  host.listen(mcp::kRequestEvent, [&](const Json& payload) {
    if (hold) {
      std::lock_guard lock(m);
      // Returning without mcp_respond is what keeps the request open; its requestId is kept so
      // that main can answer it later.
      held.push_back(payload["requestId"]);
      cv.notify_all();
      return;
    }
    // The JSON-RPC id is copied from the request's body, while requestId tells mcp_respond which
    // waiting request the answer belongs to.
    Json answer = {{"jsonrpc", "2.0"}, {"id", payload["body"]["id"]}, {"result", Json::object()}};
    host.invoke_sync("main", "mcp_respond",
                     {{"requestId", payload["requestId"]}, {"response", answer}});
  });

  httplib::Client client("127.0.0.1", port);
  // One connection serves all the pings, so the figures leave out the TCP handshake; with no delay
  // set, small writes are not held back to be merged.
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const httplib::Headers auth = {{"Authorization", "Bearer " + kToken}};
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  std::vector<double> us;
  constexpr int warmup = 200, runs = 3000;
  for (int i = 0; i < warmup + runs; ++i) {
    auto t0 = Clock::now();
    auto res = client.Post("/mcp", auth, ping, "application/json");
    // Taken before the status check, so only the round trip is counted.
    double t = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (!res || res->status != 200) {
      std::fprintf(stderr, "ping %d failed\n", i);
      return finish(1);
    }
    // The first 200 rounds are run but not recorded, which leaves 3000 samples.
    if (i >= warmup) us.push_back(t);
  }
  std::printf("mcp ping round trip over loopback (n=%d): p50 %.0f us, p99 %.0f us\n", runs,
              percentile(us, 0.50), percentile(us, 0.99));
  client.stop();

  // 100 requests left waiting: what they hold, server side (threads, channels, buffers).
  constexpr int waiting = 100;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long rss_before = status_field("VmRSS"), threads_before = status_field("Threads");
  // Set before the first socket opens; otherwise early requests would be answered at once and held
  // would never reach 100.
  hold = true;
  std::vector<int> sockets;
  for (int i = 0; i < waiting; ++i) sockets.push_back(open_request(port, i));
  {
    std::unique_lock lock(m);
    // The predicate is tested before sleeping, so requests that arrived earlier are not missed.
    // After 30 seconds the run goes on with what it has, and the count at the end shows the
    // shortfall.
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return held.size() >= waiting; });
  }
  const long rss_after = status_field("VmRSS"), threads_after = status_field("Threads");
  std::printf("%d waiting requests: RSS +%ld KiB (%.1f KiB each), +%ld threads\n", waiting,
              rss_after - rss_before, static_cast<double>(rss_after - rss_before) / waiting,
              threads_after - threads_before);

  std::vector<std::string> ids;
  {
    std::lock_guard lock(m);
    // Copied so that the lock is not held during the mcp_respond calls.
    ids = held;
  }
  for (const auto& id : ids)
    host.invoke_sync("main", "mcp_respond", {{"requestId", id}, {"response", 1}});
  // recv blocks until the answer or a close arrives. Only the status line is looked at, which is
  // why a bare 1 is enough as the response.
  int answered = 0;
  for (int fd : sockets) {
    char buf[512];
    if (fd >= 0 && ::recv(fd, buf, sizeof buf, 0) > 0 && std::string(buf, 12) == "HTTP/1.1 200")
      ++answered;
    if (fd >= 0) ::close(fd);
  }
  std::printf("answered afterwards: %d of %d\n", answered, waiting);

  return finish(answered == waiting ? 0 : 1);
}
