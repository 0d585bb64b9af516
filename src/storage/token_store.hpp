#pragma once
// Keeps the session between runs: the two tokens and the active brand, in
// `tokens.json` inside `.quorvel-desktop` in the user's home folder, under
// the platform's per-user secret protection.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "common/error.hpp"
#include "common/record.hpp"

namespace quorvel::storage {

struct StoredTokens {
  std::string AccessToken;
  std::string RefreshToken;
  std::int64_t ActiveBrand = 0;
  static constexpr auto fields() {
    return std::tuple{field("access_token", &StoredTokens::AccessToken),
                      field("refresh_token", &StoredTokens::RefreshToken),
                      field("active_brand", &StoredTokens::ActiveBrand)};
  }
};

class SecretProtection;  // secret_protection.hpp

class TokenStore {
 public:
  // `homeDir` empty: the folder is `.quorvel-desktop` in the working folder.
  // Touches nothing on disk.
  explicit TokenStore(const std::string& homeDir);
  TokenStore(const std::string& homeDir, std::shared_ptr<SecretProtection> protection);
  ~TokenStore();

  Result<void> Save(const StoredTokens& tokens);
  // No file: no record and no error.
  Result<std::optional<StoredTokens>> Load();
  // No file: no error.
  Result<void> Clear();

  const std::string& configPath() const { return configPath_; }

 private:
  std::string configPath_;
  std::shared_ptr<SecretProtection> protection_;
};

}  // namespace quorvel::storage
