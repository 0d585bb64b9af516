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

Result<ServicePtr> connectService(const Deadline& deadline) {
  if (!sessionBusConfigured()) return fail("no Secret Service available: no D-Bus session bus");
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.get(), &raw));
  ErrorPtr error(raw);
  if (!service) return failure("no Secret Service available", error, deadline);
  return service;
}

// No value when the keyring holds no key.
Result<KeyPtr> findKey(SecretService* service, const Deadline& deadline) {
  GError* raw = nullptr;
  ValuePtr value(secret_service_lookup_sync(service, &keySchema(), keyAttributes().get(), deadline.get(), &raw));
  ErrorPtr error(raw);
  if (error) return failure("cannot read the key from the keyring", error, deadline);
  if (!value) return KeyPtr{};
  gsize size = 0;
  const gchar* bytes = secret_value_get(value.get(), &size);
  if (size != kKeySize) return fail("the key in the keyring is not a 256-bit key");
  auto key = std::make_unique<Key>();
  std::copy_n(reinterpret_cast<const unsigned char*>(bytes), kKeySize, key->bytes.begin());
  return key;
}

// No value when there is no default keyring to keep a key in. Making one
// would ask the user for a new keyring password; a plain owner-only file is
// the better answer there.
Result<KeyPtr> createKey(SecretService* service, const Deadline& deadline) {
  GError* raw = nullptr;
  CollectionPtr keyring(
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &raw));
  ErrorPtr error(raw);
  if (error) return failure("cannot find the default keyring", error, deadline);
  if (!keyring) return KeyPtr{};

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

Result<std::optional<std::string>> SecretServiceProtection::protect(std::string_view plain) {
  const Deadline deadline(patience_);
  auto service = connectService(deadline);
  if (!service) return std::nullopt;

  const std::lock_guard lock(keyMutex());
  auto key = findKey(service->get(), deadline);
  // A keyring that is locked and stays locked, or does not answer, is as
  // good as none.
  if (!key) return std::nullopt;
  if (!*key) {
    key = createKey(service->get(), deadline);
    if (!key || !*key) return std::nullopt;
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
