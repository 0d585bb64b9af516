#pragma once
// Keeps the session between runs: the two tokens and the active brand, in
// `tokens.json` inside `.quorvel-desktop` in the user's home folder, under
// the platform's per-user secret protection. Save replaces the file whole
// (a crash never leaves a torn file); the folder is 0700, the file 0600.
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
  // Touches nothing on disk. Uses the platform's secret protection.
  explicit TokenStore(const std::string& homeDir);
  // A null `protection` keeps the record as plain JSON in an owner-only file.
  TokenStore(const std::string& homeDir, std::shared_ptr<SecretProtection> protection);
  ~TokenStore();

  Result<void> Save(const StoredTokens& tokens);
  // Reads the sealed form and the plain JSON of earlier runs.
  // No file: no record and no error.
  Result<std::optional<StoredTokens>> Load();
  // No file: no error.
  Result<void> Clear();

  const std::string& configPath() const { return configPath_; }
  std::string filePath() const;  // `tokens.json` in configPath()

 private:
  std::string configPath_;
  std::shared_ptr<SecretProtection> protection_;
};

}  // namespace quorvel::storage
