/*
 * Makes short-lived P-256 certificates and runs an httplib server on loopback that logs what it
 * answers. An identity travels as PEM text: the make functions build and sign certificates, and
 * the TLS constructor parses the text back into OpenSSL objects. Once started, the server appends
 * to the request list while test threads read copies of it, both under one mutex. Routes go in
 * before start(), and the destructor joins the server thread before the members go away.
 */
#include "support/fake_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace quenlow::test {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Pkey new_key() {
  Pkey k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key");
  return k;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  // X509_add_ext stores a duplicate, so the extension made here still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Builds and signs one certificate. A null `issuer` means self-signed: the certificate's own name
// becomes the issuer name, and the caller passes the same key as `key` and `issuer_key`. Signing
// comes last because the signature covers all the fields and extensions set before it.
Cert new_cert(const char* cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool ca,
              long serial) {
  Cert x(X509_new());
  check(x != nullptr, "certificate");
  // The field is zero-based, so 2 stands for X.509 version 3, the one that permits extensions.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
  // Valid from one hour ago, which tolerates a slightly slow clock, until 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
  X509_set_pubkey(x.get(), key);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(x.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : x.get();
  if (ca) {
    add_ext(x.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(x.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(x.get(), iss, NID_basic_constraints, "CA:FALSE");
    add_ext(x.get(), iss, NID_ext_key_usage, "serverAuth");
    // Clients compare the host they dialled with this list. An IP address needs an IP entry of its
    // own, since a DNS entry does not match it.
    add_ext(x.get(), iss, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  check(X509_sign(x.get(), issuer_key, EVP_sha256()) > 0, "signature");
  return x;
}

std::string pem_of(X509* x) {
  Bio b(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(b.get(), x);
  char* data = nullptr;
  // `data` points into memory that the BIO owns, so the bytes are copied into the result before
  // the BIO is freed.
  long n = BIO_get_mem_data(b.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string pem_of(EVP_PKEY* k) {
  Bio b(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(b.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

Cert cert_from(const std::string& pem) {
  Bio b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Cert x(PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr));
  check(x != nullptr, "read certificate");
  return x;
}

Pkey key_from(const std::string& pem) {
  Bio b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey k(PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr));
  check(k != nullptr, "read key");
  return k;
}

}  // namespace

TlsIdentity make_ca_signed_identity() {
  Pkey ca_key = new_key();
  Cert ca = new_cert("Quenlow Test CA", ca_key.get(), nullptr, ca_key.get(), true, 1);
  Pkey key = new_key();
  // The CA key signs this certificate and is then dropped: only the CA's certificate is returned,
  // so callers cannot issue more under it.
  Cert leaf = new_cert("127.0.0.1", key.get(), ca.get(), ca_key.get(), false, 2);
  return {pem_of(ca.get()), pem_of(leaf.get()), pem_of(key.get())};
}

TlsIdentity make_self_signed_identity() {
  Pkey key = new_key();
  Cert leaf = new_cert("127.0.0.1", key.get(), nullptr, key.get(), false, 3);
  std::string pem = pem_of(leaf.get());
  return {pem, pem, pem_of(key.get())};
}

std::string RecordedRequest::header(const std::string& name) const {
  // HTTP field names ignore case. The first match wins when a header repeats, and an absent header
  // reads the same as an empty one.
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {}

FakeServer::FakeServer(const TlsIdentity& tls) : tls_(true) {
  Cert cert = cert_from(tls.cert_pem);
  Pkey key = key_from(tls.key_pem);
  server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::start() {
  // After routing: only then has the server read the request's body.
  server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(m_);
    requests_.push_back({req.method, req.target, req.headers, req.body});
  });
  // One request per connection, so no idle keep-alive connection is left to hold up stop().
  server_->set_keep_alive_max_count(1);
  // Binding on the calling thread settles port_ before the server thread exists, so base() and
  // port() can read it without the lock.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: bind failed");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeServer::stop() {
  // A server that was never started, or is already stopped, has no joinable thread, so an explicit
  // stop() followed by the destructor's is fine.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string FakeServer::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  // The copy is made under the lock, so a caller can go through it while the server keeps
  // recording.
  std::lock_guard lock(m_);
  return requests_;
}

std::size_t FakeServer::request_count() const {
  std::lock_guard lock(m_);
  return requests_.size();
}

namespace {
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 makes the kernel pick a free port, which getsockname then writes back into `a`. The
  // number is only known to be free at that moment; nothing reserves it after the close.
  sockaddr_in a = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool port_accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace quenlow::test
