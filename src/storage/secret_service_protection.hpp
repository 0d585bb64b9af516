#pragma once
// Secret protection on Linux: one random 256-bit key per user, kept in the
// Secret Service (GNOME Keyring, KWallet, KeePassXC...) through libsecret,
// and AES-256-GCM over the bytes. Sealed bytes are
//
//   "QVTK" 0x01 | 12-byte nonce | ciphertext | 16-byte tag
//
// with the 5-byte prefix also bound in as associated data. The prefix never
// starts with `{`, so a sealed file is never taken for plain JSON.
#include <chrono>
#include <string_view>

#include "storage/secret_protection.hpp"

namespace quorvel::storage {

// Where the key lives in the keyring: an item of this schema whose attribute
// `kKeyAttribute` is `kKeyAttributeValue`.
inline constexpr const char* kKeySchema = "com.quorvel.Desktop.TokenKey";
inline constexpr const char* kKeyAttribute = "purpose";
inline constexpr const char* kKeyAttributeValue = "token-file";
inline constexpr std::string_view kSealedPrefix{"QVTK\x01", 5};

class SecretServiceProtection final : public SecretProtection {
 public:
  // `patience` bounds every exchange with the Secret Service, including an
  // unlock prompt the keyring may show, so no call can hang the program.
  explicit SecretServiceProtection(std::chrono::milliseconds patience = std::chrono::seconds(30));

  Result<std::optional<std::string>> protect(std::string_view plain) override;
  Result<std::string> unprotect(std::string_view sealed) override;

 private:
  std::chrono::milliseconds patience_;
};

}  // namespace quorvel::storage
