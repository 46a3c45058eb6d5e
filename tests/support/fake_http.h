#pragma once
// Loopback stand-ins for outside web services: an HTTP or HTTPS server on 127.0.0.1 that
// records every request, and certificates made at run time (a test CA, or a self-signed one).
#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quenlow::test {

struct TlsIdentity {
  std::string ca_pem;    // what a client must trust (the CA, or the certificate itself)
  std::string cert_pem;  // the server's certificate for 127.0.0.1 and localhost
  std::string key_pem;
};
// A fresh CA and a server certificate signed by it.
TlsIdentity make_ca_signed_identity();
// A server certificate that signs itself.
TlsIdentity make_self_signed_identity();

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent, still encoded
  httplib::Headers headers;
  std::string body;
  std::string header(const std::string& name) const;
};

class FakeServer {
 public:
  FakeServer();                                 // plain HTTP
  explicit FakeServer(const TlsIdentity& tls);  // HTTPS with that identity
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Add routes before start().
  httplib::Server& routes() { return *server_; }
  // Binds 127.0.0.1 on a free port and serves on a thread until destruction.
  void start();
  void stop();
  int port() const { return port_; }
  std::string base() const;  // "http://127.0.0.1:PORT" (or https)
  // Requests answered so far (recorded as each answer goes out).
  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<RecordedRequest> requests_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int closed_port();
// Whether something accepts connections on 127.0.0.1:port.
bool port_accepts(int port);

}  // namespace quenlow::test
