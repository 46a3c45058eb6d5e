// The keychain on Linux: the freedesktop Secret Service, through libsecret's synchronous calls
// (each runs its own private main context, so it is safe on the GTK main thread).
#include <libsecret/secret.h>

#include "core/gerror.h"
#include "secrets/secrets.h"

namespace quenlow::secrets {

namespace {

constexpr const char* kUnknown = "unknown Secret Service failure";

// Generic passwords addressed like the platform keychain's: by service and account.
const SecretSchema* generic_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.freedesktop.Secret.Generic";
    // Matched by the two attributes alone, so items written by other tools are found too.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

class SecretServiceBackend : public SecretBackend {
 public:
  // A search rather than a plain lookup: a lookup answers "nothing" both for a missing item and
  // for one in a collection that stays locked (prompt dismissed), and taking the latter for
  // absence would load an empty store and later overwrite the real item.
  Result<std::optional<std::string>, std::string> read(const std::string& service,
                                                       const std::string& account) override {
    GErrorOut err;
    SecretService* proxy = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, err.out());
    if (!proxy) return Err(err.text(kUnknown));
    GHashTable* attrs = secret_attributes_build(generic_schema(), "service", service.c_str(),
                                                "account", account.c_str(), nullptr);
    GList* items = secret_service_search_sync(
        proxy, generic_schema(), attrs,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, err.out());
    g_hash_table_unref(attrs);
    g_object_unref(proxy);
    if (err) {
      g_list_free_full(items, g_object_unref);
      return Err(err.text(kUnknown));
    }
    std::optional<std::string> found;
    bool locked = false, unloaded = false;
    for (GList* l = items; l && !found; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      if (SecretValue* value = secret_item_get_secret(item)) {
        gsize size = 0;
        const gchar* data = secret_value_get(value, &size);
        found = std::string(data, size);
        secret_value_unref(value);  // wipes libsecret's copy once the last reference goes
      } else {
        unloaded = true;
      }
    }
    g_list_free_full(items, g_object_unref);
    if (found) return found;
    if (locked) return Err(std::string("the keyring that holds the item is locked"));
    if (unloaded) return Err(std::string("the item's secret could not be loaded"));
    return std::optional<std::string>();
  }

  Status<std::string> write(const std::string& service, const std::string& account,
                            const std::string& data) override {
    GErrorOut err;
    const std::string label = service + " (" + account + ")";
    // Storing under the same attributes replaces the existing item's secret.
    const gboolean stored = secret_password_store_sync(
        generic_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), data.c_str(), nullptr,
        err.out(), "service", service.c_str(), "account", account.c_str(), nullptr);
    if (!stored || err) return Err(err.text(kUnknown));
    return ok();
  }

  Status<std::string> remove(const std::string& service, const std::string& account) override {
    GErrorOut err;
    secret_password_clear_sync(generic_schema(), nullptr, err.out(), "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    if (err) return Err(err.text(kUnknown));
    return ok();  // nothing removed: there was no such item
  }
};

}  // namespace

std::unique_ptr<SecretBackend> make_secret_service_backend() {
  return std::make_unique<SecretServiceBackend>();
}

}  // namespace quenlow::secrets
