#include "storage/secret_service_protection.hpp"

#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quorvel::storage {
namespace {

constexpr std::size_t kKeySize = 32;    // AES-256
constexpr std::size_t kNonceSize = 12;  // the GCM standard nonce
constexpr std::size_t kTagSize = 16;
constexpr const char* kKeyLabel = "Quorvel Desktop session key";

// --- small owners for GLib and OpenSSL objects --------------------------------

template <class T, auto Free>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using ErrorPtr = Owned<GError, g_error_free>;
using BusPtr = Owned<GDBusConnection, g_object_unref>;
using VariantPtr = Owned<GVariant, g_variant_unref>;
void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemListPtr = Owned<GList, freeItems>;
using ServicePtr = Owned<SecretService, g_object_unref>;
using CollectionPtr = Owned<SecretCollection, g_object_unref>;
using ValuePtr = Owned<SecretValue, secret_value_unref>;
using AttributesPtr = Owned<GHashTable, g_hash_table_unref>;
using CancellablePtr = Owned<GCancellable, g_object_unref>;
using CipherPtr = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// The key, wiped from memory when it goes.
struct Key {
  std::array<unsigned char, kKeySize> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};
using KeyPtr = std::unique_ptr<Key>;

const SecretSchema& keySchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = kKeySchema;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

AttributesPtr keyAttributes() {
  return AttributesPtr(secret_attributes_build(&keySchema(), kKeyAttribute, kKeyAttributeValue, nullptr));
}

// One key per user: two saves at once must not each make a key and leave the
// file sealed with the one the keyring no longer holds.
std::mutex& keyMutex() {
  static std::mutex mutex;
  return mutex;
}

// --- bounded exchanges ----------------------------------------------------------

// A GCancellable that cancels itself once `patience` has passed. libsecret's
// calls block until the service answers, and an unlock prompt can wait for a
// person forever; handing them this bounds every call.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds patience)
      : cancellable_(g_cancellable_new()),
        timer_([cancellable = cancellable_.get(), patience](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          wake.wait_for(lock, stop, patience, [] { return false; });
          if (!stop.stop_requested()) g_cancellable_cancel(cancellable);
        }) {}

  GCancellable* get() const { return cancellable_.get(); }
  bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()); }

 private:
  CancellablePtr cancellable_;  // outlives the timer thread, which stops first
  std::jthread timer_;
};

std::unexpected<Error> failure(std::string_view what, const ErrorPtr& error, const Deadline& deadline) {
  if (deadline.expired()) return fail(std::string(what) + ": the Secret Service did not answer in time");
  return fail(std::string(what) + ": " + (error ? error->message : "unknown error"));
}

// Without an address and without the usual socket, GIO would try to autolaunch
// a bus for this process (dbus-launch on X11), which is not ours to start.
bool sessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// One question to the bus itself; null with `error` set when it failed.
VariantPtr askBus(GDBusConnection* bus, const char* method, GVariant* args, const char* answerType,
                  const Deadline& deadline, ErrorPtr& error) {
  GError* raw = nullptr;
  VariantPtr answer(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(answerType),
                                                G_DBUS_CALL_FLAGS_NONE, -1, deadline.get(), &raw));
  error.reset(raw);
  return answer;
}

// Whether this session has a Secret Service at all: a process owns its name,
// or the bus can start one. No session bus is no Secret Service. A bus that
// errs or does not answer in time is not an absence but a failure, so the
// caller never mistakes a slow keyring for a missing one.
Result<bool> secretServiceExists(const Deadline& deadline) {
  if (!sessionBusConfigured()) return false;
  GError* raw = nullptr;
  BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.get(), &raw));
  ErrorPtr error(raw);
  if (!bus) {
    if (deadline.expired()) return failure("cannot reach the session bus", error, deadline);
    return false;  // an address that leads nowhere: no bus, no Secret Service
  }
  VariantPtr owned = askBus(bus.get(), "NameHasOwner", g_variant_new("(s)", kSecretServiceName), "(b)", deadline, error);
  if (!owned) return failure("cannot ask the session bus for the Secret Service", error, deadline);
  gboolean hasOwner = FALSE;
  g_variant_get(owned.get(), "(b)", &hasOwner);
  if (hasOwner) return true;

  VariantPtr startable = askBus(bus.get(), "ListActivatableNames", nullptr, "(as)", deadline, error);
  if (!startable) return failure("cannot ask the session bus for the Secret Service", error, deadline);
  VariantPtr names(g_variant_get_child_value(startable.get(), 0));
  gsize count = 0;
  g_autofree const gchar** list = g_variant_get_strv(names.get(), &count);
  return std::any_of(list, list + count, [](const gchar* name) { return g_strcmp0(name, kSecretServiceName) == 0; });
}

Result<ServicePtr> connectService(const Deadline& deadline) {
  if (!sessionBusConfigured()) return fail("no Secret Service available: no D-Bus session bus");
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.get(), &raw));
  ErrorPtr error(raw);
  if (!service) return failure("no Secret Service available", error, deadline);
  return service;
}

// No value when the keyring holds no key. A key the keyring keeps locked
// (the unlock prompt was dismissed, or cannot be shown) is an error, never
// "no key": that would make a new key and strand the file sealed with the old.
Result<KeyPtr> findKey(SecretService* service, const Deadline& deadline) {
  GError* raw = nullptr;
  ItemListPtr items(secret_service_search_sync(
      service, &keySchema(), keyAttributes().get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      deadline.get(), &raw));
  ErrorPtr error(raw);
  if (error) return failure("cannot read the key from the keyring", error, deadline);
  if (!items) return KeyPtr{};
  auto* item = static_cast<SecretItem*>(items.get()->data);
  if (secret_item_get_locked(item)) return fail("cannot read the key from the keyring: the keyring is locked");
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return fail("cannot read the key from the keyring: the keyring gave no secret");
  gsize size = 0;
  const gchar* bytes = secret_value_get(value.get(), &size);
  if (size != kKeySize) return fail("the key in the keyring is not a 256-bit key");
  auto key = std::make_unique<Key>();
  std::copy_n(reinterpret_cast<const unsigned char*>(bytes), kKeySize, key->bytes.begin());
  return key;
}

// Making a default keyring would ask the user for a new keyring password,
// which is not this program's to ask; without one the key has no home.
Result<KeyPtr> createKey(SecretService* service, const Deadline& deadline) {
  GError* raw = nullptr;
  CollectionPtr keyring(
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &raw));
  ErrorPtr error(raw);
  if (error) return failure("cannot find the default keyring", error, deadline);
  if (!keyring) return fail("cannot store the key: the Secret Service has no default keyring");

  auto key = std::make_unique<Key>();
  if (RAND_bytes(key->bytes.data(), static_cast<int>(key->bytes.size())) != 1)
    return fail("cannot make a key: no random bytes");
  ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(key->bytes.data()), static_cast<gssize>(kKeySize),
                                  "application/octet-stream"));
  const gboolean stored = secret_service_store_sync(service, &keySchema(), keyAttributes().get(),
                                                    SECRET_COLLECTION_DEFAULT, kKeyLabel, value.get(), deadline.get(), &raw);
  error.reset(raw);
  if (!stored) return failure("cannot store the key in the keyring", error, deadline);
  return key;
}

// --- AES-256-GCM -----------------------------------------------------------------

auto bytesOf(std::string& s, std::size_t at = 0) { return reinterpret_cast<unsigned char*>(s.data() + at); }
auto bytesOf(std::string_view s, std::size_t at = 0) { return reinterpret_cast<const unsigned char*>(s.data() + at); }

Result<std::string> seal(const Key& key, std::string_view plain) {
  if (plain.size() > INT_MAX - kSealedPrefix.size()) return fail("too much data to seal");
  const std::size_t head = kSealedPrefix.size() + kNonceSize;
  std::string out(kSealedPrefix);
  out.resize(head + plain.size() + kTagSize);
  if (RAND_bytes(bytesOf(out, kSealedPrefix.size()), kNonceSize) != 1) return fail("cannot seal: no random bytes");

  CipherPtr ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  int written = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), bytesOf(out, kSealedPrefix.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytesOf(kSealedPrefix), static_cast<int>(kSealedPrefix.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), bytesOf(out, head), &written, bytesOf(plain), static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), bytesOf(out, head + written), &n) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytesOf(out, head + plain.size())) == 1;
  if (!ok) return fail("cannot seal: encryption failed");
  return out;
}

Result<std::string> open(const Key& key, std::string_view sealed) {
  const std::size_t head = kSealedPrefix.size() + kNonceSize;
  const std::size_t size = sealed.size() - head - kTagSize;
  std::string plain(size, '\0');

  CipherPtr ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  int written = 0;
  const bool ready =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), bytesOf(sealed, kSealedPrefix.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytesOf(kSealedPrefix), static_cast<int>(kSealedPrefix.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &written, bytesOf(sealed, head), static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                          const_cast<unsigned char*>(bytesOf(sealed, head + size))) == 1;
  if (!ready) return fail("cannot open: decryption failed");
  if (EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain, written), &n) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail("the data was not sealed with this user's key, or it is damaged");
  }
  return plain;
}

}  // namespace

SecretServiceProtection::SecretServiceProtection(std::chrono::milliseconds patience) : patience_(patience) {}

// Only a session without any Secret Service gets no value (and a plain
// file). One that is locked, slow or failing gets an error, so the caller
// keeps the protected file it has rather than writing the tokens out plain.
Result<std::optional<std::string>> SecretServiceProtection::protect(std::string_view plain) {
  const Deadline deadline(patience_);
  auto exists = secretServiceExists(deadline);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return std::nullopt;
  auto service = connectService(deadline);
  if (!service) return std::unexpected(service.error());

  const std::lock_guard lock(keyMutex());
  auto key = findKey(service->get(), deadline);
  if (!key) return std::unexpected(key.error());
  if (!*key) {
    key = createKey(service->get(), deadline);
    if (!key) return std::unexpected(key.error());
  }
  return seal(**key, plain);
}

Result<std::string> SecretServiceProtection::unprotect(std::string_view sealed) {
  if (!sealed.starts_with(kSealedPrefix) || sealed.size() < kSealedPrefix.size() + kNonceSize + kTagSize)
    return fail("not data sealed by this program");

  const Deadline deadline(patience_);
  auto service = connectService(deadline);
  if (!service) return std::unexpected(service.error());
  auto key = findKey(service->get(), deadline);
  if (!key) return std::unexpected(key.error());
  if (!*key) return fail("its key is not in this user's keyring");
  return open(**key, sealed);
}

std::shared_ptr<SecretProtection> platformSecretProtection() { return std::make_shared<SecretServiceProtection>(); }

}  // namespace quorvel::storage
