#pragma once
// Test helpers for the MCP endpoint: raw HTTP over loopback (bytes exactly as given, where
// a client library would tidy headers) and a subscriber that hears "mcp://request" as the
// main window does and answers through `mcp_respond`.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/testing.h"

namespace quenlow::test {

inline std::uint16_t free_port() {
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

// A connection to 127.0.0.1:port, or -1.
inline int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool can_connect(std::uint16_t port) {
  int fd = connect_loopback(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

struct HttpReply {
  int status = 0;  // 0: no answer
  std::string content_type;
  std::string body;
};

// Sends `bytes` as they are and reads until the server closes the connection.
inline HttpReply raw_exchange(std::uint16_t port, const std::string& bytes, int timeout_s = 30) {
  HttpReply out;
  int fd = connect_loopback(port);
  if (fd < 0) return out;
  timeval tv{timeout_s, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer and close before taking everything
    sent += static_cast<std::size_t>(n);
  }
  std::string got;
  char buf[8192];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  auto head_end = got.find("\r\n\r\n");
  if (got.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return out;
  out.status = std::stoi(got.substr(9, 3));
  std::string head = got.substr(0, head_end);
  std::string rest = got.substr(head_end + 4);
  std::size_t length = rest.size();
  for (std::size_t pos = head.find("\r\n"); pos != std::string::npos;) {
    std::size_t next = head.find("\r\n", pos + 2);
    std::string line =
        head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
    if (name == "Content-Type") out.content_type = value;
    if (name == "Content-Length") length = std::stoul(value);
    pos = next;
  }
  out.body = rest.substr(0, length);
  return out;
}

// A POST of `body` with the given header lines, closing the connection after the answer.
inline std::string raw_post(const std::vector<std::string>& headers, const std::string& body,
                            const std::string& path = "/mcp") {
  std::string r = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& h : headers) r += h + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return r;
}

// Hears every "mcp://request"; `answer` decides what the interface would send back (nothing:
// no answer). Answers go through the mcp_respond command, as the interface sends them.
class McpSubscriber {
 public:
  using Answer = std::function<std::optional<Json>(const Json& body)>;
  McpSubscriber(HostFixture& fx, Answer answer) : fx_(fx), answer_(std::move(answer)) {
    id_ = fx_.host().listen("mcp://request", [this](const Json& payload) { heard(payload); });
  }
  ~McpSubscriber() { fx_.host().unlisten(id_); }

  // Waits until n requests have been heard; answers all heard so far.
  std::vector<Json> wait_for(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, limit, [&] { return payloads_.size() >= n; });
    return payloads_;
  }
  std::vector<Json> payloads() {
    std::lock_guard lock(m_);
    return payloads_;
  }
  // What mcp_respond answered for each answer sent.
  std::vector<Outcome> outcomes() {
    std::lock_guard lock(m_);
    return outcomes_;
  }

 private:
  void heard(const Json& payload) {
    {
      std::lock_guard lock(m_);
      payloads_.push_back(payload);
    }
    cv_.notify_all();
    if (!answer_) return;
    auto reply = answer_(payload["body"]);
    if (!reply) return;
    auto out = fx_.call("mcp_respond", {{"requestId", payload["requestId"]}, {"response", *reply}});
    std::lock_guard lock(m_);
    outcomes_.push_back(std::move(out));
  }

  HostFixture& fx_;
  Answer answer_;
  int id_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Json> payloads_;
  std::vector<Outcome> outcomes_;
};

}  // namespace quenlow::test
