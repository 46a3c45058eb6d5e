#include "shell/control_socket.h"

#include <curl/curl.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "core/log.h"
#include "shell/quick_capture.h"
#include "core/text.h"

namespace quenlow::shell {

namespace {

constexpr std::size_t kMessageLimit = 64;
// A client that connects and sends nothing must not hold the socket for long: connections
// are served one at a time.
constexpr int kReadTimeoutMs = 1000;

using files::Fd;

bool same_user(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) return false;
  return peer.uid == geteuid();
}

// What the client has sent so far, read once; empty on a time-out or an error.
std::string read_once(int fd) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, kReadTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return {};
  char buf[kMessageLimit] = {};
  ssize_t n;
  do {
    n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

void serve(std::shared_ptr<HostLink> link, std::shared_ptr<Fd> listener) {
  for (;;) {
    int c = accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return;  // no more connections
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // not a busy loop
      continue;
    }
    Fd conn(c);
    if (!same_user(conn.get())) continue;
    if (!is_capture_message(read_once(conn.get()))) continue;
    // The application has ended: nothing more to serve.
    if (!link->with([&link](Host& host) { trigger_capture(host, link); })) return;
  }
}

}  // namespace

bool is_capture_message(std::string_view bytes) {
  std::string text = text::lossy_utf8(bytes.substr(0, kMessageLimit));
  return text::trim_white_space(text) == "capture";
}

void start_ipc_listener(Host& host, const std::string& path) {
  auto fail = [&path](const std::string& why) {
    log::line("[ipc] failed to bind " + path + ": " + why);
  };
  ::unlink(path.c_str());  // a leftover of an earlier run; a failure shows at bind

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return fail(std::strerror(ENAMETOOLONG));
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  auto listener = std::make_shared<Fd>(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener->get() < 0) return fail(std::strerror(errno));
  if (bind(listener->get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return fail(std::strerror(errno));
  // Only this user may connect: the file's mode, and the peer's uid on every connection.
  if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(listener->get(), SOMAXCONN) != 0) {
    int e = errno;
    ::unlink(path.c_str());
    return fail(std::strerror(e));
  }
  try {
    std::thread(serve, link_for(host), listener).detach();
  } catch (const std::system_error&) {
    stop_program("failed to spawn thread");
  }
}

bool deep_link_wants_capture(const Json& payload) {
  if (!payload.is_array()) return false;
  struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  bool wants = false;
  for (const auto& item : payload) {
    if (!item.is_string()) return false;
    const std::string& text = item.get_ref<const std::string&>();
    // An absolute URL begins with its scheme: a letter, then letters, digits, "+", "-", ".".
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
      return false;
    for (std::size_t i = 1; i < colon; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    if (wants) continue;  // still checks that the rest are URLs
    // No authority ("scheme:rest", "scheme:///path"): a URL without a host.
    if (text.compare(colon + 1, 2, "//") != 0 || text.size() == colon + 3 || text[colon + 3] == '/')
      continue;
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
      continue;  // no authority: a URL without a host
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
      wants = std::strcmp(host, "capture") == 0;
      curl_free(host);
    }
  }
  return wants;
}

void listen_for_deep_links(Host& host) {
  host.listen("deep-link://new-url", [&host](const Json& payload) {
    if (deep_link_wants_capture(payload)) trigger_capture(host);
  });
}

}  // namespace quenlow::shell
