/*
 * Keeps the application's secrets as one JSON object in a single keychain item, with a cached map
 * in memory. The public operations take the store's lock and load the cache on first use, which
 * also folds in the separate items of older installations. Changes are made on a copy of the map,
 * written to the keychain and only then put in the cache, so the two agree after a failed write.
 * init() has to run before the first load; set_backend() chooses the keychain, and without it an
 * in-memory one is used. Buffers holding secrets are overwritten before they are released.
 */
#include "secrets/secrets.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>

#include "core/args.h"
#include "core/json_input.h"
#include "core/log.h"

namespace quenlow::secrets {

namespace {

const char* const kAccount = "secrets";
// The per-secret items of older installations, folded in this order.
const char* const kLegacyNames[] = {"aiProvider.openai.apiKey", "aiProvider.anthropic.apiKey",
                                    "aiProvider.openrouter.apiKey", "mcp.accessToken"};

// OPENSSL_cleanse is not optimised away, as a plain memset on a dying buffer may be. The string
// keeps its length and then holds zero bytes.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}

// Scrubs the text values of a parsed or built document before it goes away.
void wipe(Json& j) {
  // get_ref reaches the string inside the document; get would return a copy, and only that copy
  // would be wiped.
  if (j.is_string())
    wipe(j.get_ref<std::string&>());
  else if (j.is_structured())
    for (auto& el : j) wipe(el);
}

// Name → value, with the values wiped when the map goes away.
struct SecretMap {
  std::map<std::string, std::string> entries;
  SecretMap() = default;
  SecretMap(const SecretMap&) = default;
  // Has to be spelled out: the declared destructor suppresses the implicit move, and moves would
  // turn into copies of the secrets.
  SecretMap(SecretMap&&) noexcept = default;
  // Taking the argument by value and swapping leaves the old entries in the parameter, whose
  // destructor wipes them. A memberwise assignment would release them unwiped.
  SecretMap& operator=(SecretMap other) noexcept {
    std::swap(entries, other.entries);
    return *this;
  }
  ~SecretMap() {
    for (auto& [_, v] : entries) wipe(v);
  }
};

SecretError error(std::string code, std::string message) {
  return SecretError{std::move(code), std::move(message)};
}
SecretError open_error(const std::string& why) {
  return error("keyring_open", "Could not open keychain entry: " + why);
}
SecretError read_error(const std::string& why) {
  return error("keyring_read", "Could not read keychain entry: " + why);
}

// The item's data as a map. The descriptions name positions only: the data is all secrets,
// and the JSON reader's own messages quote what it read.
Result<SecretMap, std::string> parse_item(const std::string& data) {
  auto read = json_input::read(data);
  if (!read.ok()) return Err("invalid JSON at byte " + std::to_string(read.error().byte));
  Json j = std::move(read).value();
  if (!j.is_object()) {
    const std::string kind = j.type_name();
    wipe(j);
    return Err("expected an object of text values, found " + kind);
  }
  SecretMap map;
  std::size_t index = 0;
  for (auto& [name, value] : j.items()) {
    // Positions count from 1: {"a":"x","b":5} is reported as "member 2 holds number, expected a
    // text".
    ++index;
    if (!value.is_string()) {
      const std::string kind = value.type_name();
      // The members other than the faulty one may hold real secrets, so the whole document is
      // wiped.
      wipe(j);
      return Err("member " + std::to_string(index) + " holds " + kind + ", expected a text");
    }
    map.entries[name] = value.get<std::string>();
  }
  wipe(j);
  return map;
}

// The returned text holds the secrets in the clear; the caller has to wipe it, as write_item does.
Result<std::string, std::string> serialize(const SecretMap& map) {
  Json j = Json::object();
  for (const auto& [name, value] : map.entries) j[name] = value;
  // dump() throws on invalid UTF-8, so the document is wiped on both ways out.
  try {
    std::string text = j.dump();
    wipe(j);
    return text;
  } catch (const nlohmann::json::exception&) {
    wipe(j);
    return Err(std::string("a name or value is not valid UTF-8"));
  }
}

// --- Process-wide state ----------------------------------------------------------------------

struct ServiceName {
  std::mutex m;
  std::optional<std::string> name;
};
ServiceName& service_name() {
  static ServiceName s;
  return s;
}

// A missing init() is a programming error and ends the process instead of being reported. The name
// is returned as a copy, so it can be used after the lock is released.
std::string service_or_die() {
  auto& s = service_name();
  std::lock_guard lock(s.m);
  if (!s.name) {
    std::fputs("secrets::init must be called before any keychain access\n", stderr);
    std::abort();
  }
  return *s.name;
}

struct Store {
  std::mutex m;  // held for a whole operation, keychain calls included
  // No value means not loaded yet; an empty map means loaded and without secrets. A loaded cache
  // implies a backend, because loading goes through backend_of() and set_backend() drops the
  // cache.
  std::optional<SecretMap> cache;
  std::unique_ptr<SecretBackend> backend;
};
Store& store() {
  static Store s;
  return s;
}

SecretBackend& backend_of(Store& s) {
  if (!s.backend) {
    log::line("[secrets] no keychain chosen: secrets are kept in memory for this run");
    s.backend = make_memory_backend(std::make_shared<MemoryKeychain>());
  }
  return *s.backend;
}

Status<SecretError> write_item(SecretBackend& b, const std::string& service, const SecretMap& map) {
  auto text = serialize(map);
  if (!text) return Err(error("keyring_write", "Could not serialize secrets: " + text.error()));
  if (auto e = b.check_entry(service, kAccount)) {
    wipe(text.value());
    return Err(open_error(*e));
  }
  auto w = b.write(service, kAccount, text.value());
  // Wiped before the result is looked at, so a failed write leaves no text behind either.
  wipe(text.value());
  if (!w) return Err(error("keyring_write", "Could not write keychain entry: " + w.error()));
  return ok();
}

// Loads the cache when it is not loaded yet (the store's lock is held). A failure leaves it
// unloaded, so the next operation starts again.
Status<SecretError> ensure_loaded(Store& s) {
  if (s.cache) return ok();
  const std::string service = service_or_die();
  SecretBackend& b = backend_of(s);

  if (auto e = b.check_entry(service, kAccount)) return Err(open_error(*e));
  auto item = b.read(service, kAccount);
  if (!item) return Err(read_error(item.error()));
  if (item.value()) {
    std::string& data = *item.value();
    // An item that cannot be parsed fails the load, so set() and remove() stop before writing and
    // the stored data is not overwritten.
    auto parsed = parse_item(data);
    wipe(data);
    if (!parsed)
      return Err(error("keyring_read",
                       "Could not parse the consolidated keychain item: " + parsed.error()));
    s.cache = std::move(parsed).value();
    return ok();
  }

  // No consolidated item yet: fold the per-secret items of older installations into one.
  SecretMap folded;
  for (const char* name : kLegacyNames) {
    // One failure gives up the whole fold with nothing written. Carrying on would create a
    // consolidated item without that secret, and later loads would find the item and not look at
    // the old ones again.
    if (auto e = b.check_entry(service, name)) return Err(open_error(*e));
    auto legacy = b.read(service, name);
    if (!legacy) return Err(read_error(legacy.error()));
    if (legacy.value()) {
      folded.entries[name] = *legacy.value();
      wipe(*legacy.value());
    }
  }
  // With nothing to fold, no item is created and the cache becomes an empty map.
  if (!folded.entries.empty()) {
    // The write comes before the removals; if it fails, TRY returns while the old items are still
    // in place.
    TRY(write_item(b, service, folded));
    // The secrets are safe in the new item; a legacy item left behind is only clutter.
    for (const char* name : kLegacyNames)
      if (!b.check_entry(service, name)) (void)b.remove(service, name);
  }
  s.cache = std::move(folded);
  return ok();
}

}  // namespace

// An empty optional means the entry can be used; a text is the reason it cannot.
std::optional<std::string> SecretBackend::check_entry(const std::string& service,
                                                      const std::string& account) {
  if (service.empty() || account.empty())
    return std::string("an entry needs a non-empty service and account");
  return std::nullopt;
}

void init(const std::string& service) {
  auto& s = service_name();
  std::lock_guard lock(s.m);
  // The first name wins and later calls change nothing, so a cache loaded under one service is not
  // written to another.
  if (!s.name) s.name = service;
}

void set_backend(std::unique_ptr<SecretBackend> backend) {
  auto& s = store();
  std::lock_guard lock(s.m);
  s.backend = std::move(backend);
  // The cached secrets belong to the previous keychain. Dropping them wipes them and makes the
  // next operation load from the new one.
  s.cache.reset();
}

Result<std::optional<std::string>, SecretError> get(const std::string& name) {
  auto& s = store();
  std::lock_guard lock(s.m);
  TRY(ensure_loaded(s));
  auto it = s.cache->entries.find(name);
  // A name that is not stored is an empty optional, not an error. A found value is a copy, which
  // the caller should wipe.
  if (it == s.cache->entries.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Result<bool, SecretError> has(const std::string& name) {
  auto& s = store();
  std::lock_guard lock(s.m);
  TRY(ensure_loaded(s));
  return s.cache->entries.count(name) > 0;
}

Status<SecretError> set(const std::string& name, const std::string& value) {
  if (value.empty()) return Err(error("secret_empty", "Refusing to store an empty secret"));
  auto& s = store();
  std::lock_guard lock(s.m);
  TRY(ensure_loaded(s));
  // Working on a copy keeps the cache equal to the keychain when the write below fails.
  SecretMap next = *s.cache;
  next.entries[name] = value;
  // ensure_loaded() has succeeded, so the backend is there to dereference.
  TRY(write_item(*s.backend, service_or_die(), next));
  s.cache = std::move(next);
  return ok();
}

Status<SecretError> remove(const std::string& name) {
  auto& s = store();
  std::lock_guard lock(s.m);
  TRY(ensure_loaded(s));
  // Removing an unknown name succeeds without a keychain write.
  if (!s.cache->entries.count(name)) return ok();
  SecretMap next = *s.cache;
  // erase() frees the string without overwriting it, so the value is wiped first.
  wipe(next.entries[name]);
  next.entries.erase(name);
  TRY(write_item(*s.backend, service_or_die(), next));
  s.cache = std::move(next);
  return ok();
}

// --- The in-memory keychain ------------------------------------------------------------------

std::optional<std::string> MemoryKeychain::item(const std::string& service,
                                                const std::string& account) {
  std::lock_guard lock(m);
  auto it = items.find({service, account});
  if (it == items.end()) return std::nullopt;
  return it->second;
}

namespace {

// Works on a keychain it shares with its creator, who can look at the items and counters or set
// refusals by account while the backend is in use.
class MemoryBackend : public SecretBackend {
 public:
  explicit MemoryBackend(std::shared_ptr<MemoryKeychain> k) : k_(std::move(k)) {}

  std::optional<std::string> check_entry(const std::string& service,
                                         const std::string& account) override {
    {
      std::lock_guard lock(k_->m);
      if (k_->refuse_open.count(account)) return std::string("refused by test keychain");
    }
    return SecretBackend::check_entry(service, account);
  }

  Result<std::optional<std::string>, std::string> read(const std::string& service,
                                                       const std::string& account) override {
    std::lock_guard lock(k_->m);
    // Counted before the refusal check, so refused calls show up in the counters too.
    ++k_->reads;
    if (k_->refuse_read.count(account)) return Err(std::string("refused by test keychain"));
    auto it = k_->items.find({service, account});
    if (it == k_->items.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }

  Status<std::string> write(const std::string& service, const std::string& account,
                            const std::string& data) override {
    std::lock_guard lock(k_->m);
    ++k_->writes;
    if (k_->refuse_write.count(account)) return Err(std::string("refused by test keychain"));
    k_->items[{service, account}] = data;
    return ok();
  }

  Status<std::string> remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(k_->m);
    ++k_->removes;
    if (k_->refuse_remove.count(account)) return Err(std::string("refused by test keychain"));
    // Erasing an absent item does nothing and still counts as success.
    k_->items.erase({service, account});
    return ok();
  }

 private:
  std::shared_ptr<MemoryKeychain> k_;
};

}  // namespace

std::unique_ptr<SecretBackend> make_memory_backend(std::shared_ptr<MemoryKeychain> keychain) {
  return std::make_unique<MemoryBackend>(std::move(keychain));
}

// --- Commands --------------------------------------------------------------------------------

namespace {
Outcome fail(const SecretError& e) { return fail_record(e.code, e.message); }
}  // namespace

void register_commands(Host& host) {
  auto& c = host.commands();
  // These handlers run on the main thread, keychain calls included.
  c.add("secret_get", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const std::string key = a.text("key");
    auto r = get(key);
    if (!r) return fail(r.error());
    // A missing secret is answered as success without a value.
    if (!r.value()) return done();
    Json out = *r.value();
    // The JSON value holds its own copy by now, so the one from get() can be wiped.
    wipe(*r.value());
    return done(std::move(out));
  });
  c.add("secret_set", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const std::string key = a.text("key");
    std::string value = a.text("value");
    auto r = set(key, value);
    // Wiped before the result is examined, so both outcomes are covered.
    wipe(value);
    return r ? done() : fail(r.error());
  });
  c.add("secret_has", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const std::string key = a.text("key");
    auto r = has(key);
    return r ? done(r.value()) : fail(r.error());
  });
  c.add("secret_delete", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const std::string key = a.text("key");
    auto r = remove(key);
    return r ? done() : fail(r.error());
  });
}

}  // namespace quenlow::secrets
