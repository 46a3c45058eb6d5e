#pragma once
// The secret store: every secret of the system (provider keys, the MCP access token) in one
// keychain item whose data is a JSON object of names and text values. The item is read once
// per process into a cache; each change writes the whole object back. Older installations
// kept one item per secret; the first read folds those into the single item.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "host/host.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"

namespace quenlow::secrets {

using SecretError = ErrorRecord;

// One keychain: generic-password items addressed by service and account. Error texts are the
// keychain's own descriptions and must never contain an item's data.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // Whether an entry for (service, account) can be formed; a description when it cannot.
  virtual std::optional<std::string> check_entry(const std::string& service,
                                                 const std::string& account);
  // The item's data, nothing when there is no such item, or an error for any other failure.
  virtual Result<std::optional<std::string>, std::string> read(const std::string& service,
                                                               const std::string& account) = 0;
  // Stores the data, modifying the existing item or adding one.
  virtual Status<std::string> write(const std::string& service, const std::string& account,
                                    const std::string& data) = 0;
  // Deletes the item; a missing item is not an error.
  virtual Status<std::string> remove(const std::string& service, const std::string& account) = 0;
};

// The Secret Service (gnome-keyring, KeePassXC, ...) through libsecret: the application's
// keychain on Linux. Items use the schema "org.freedesktop.Secret.Generic" with the attributes
// "service" and "account", in the default collection.
std::unique_ptr<SecretBackend> make_secret_service_backend();

// A keychain in memory, for tests and the headless host. Its state is shared with whoever
// holds the MemoryKeychain, so a test can seed items, refuse operations and look inside.
struct MemoryKeychain {
  std::mutex m;
  std::map<std::pair<std::string, std::string>, std::string> items;  // (service, account)
  // Accounts whose operations fail (with "refused by test keychain").
  std::set<std::string> refuse_open, refuse_read, refuse_write, refuse_remove;
  int reads = 0, writes = 0, removes = 0;

  std::optional<std::string> item(const std::string& service, const std::string& account);
};
std::unique_ptr<SecretBackend> make_memory_backend(std::shared_ptr<MemoryKeychain> keychain);

// Records the keychain service name (the application identifier) once; later calls change
// nothing. Must come before any command runs.
void init(const std::string& service);
// Chooses the keychain (at start-up: the Secret Service for the application, memory for the
// headless host). Also forgets the cache, so the next command loads from the new keychain.
// Without a call the store keeps its secrets in memory only.
void set_backend(std::unique_ptr<SecretBackend> backend);

// The store's operations, for the commands and for host modules that need a secret.
Result<std::optional<std::string>, SecretError> get(const std::string& name);
Result<bool, SecretError> has(const std::string& name);
Status<SecretError> set(const std::string& name, const std::string& value);
Status<SecretError> remove(const std::string& name);

// secret_get, secret_set, secret_has, secret_delete (all on the main thread).
void register_commands(Host& host);

}  // namespace quenlow::secrets
