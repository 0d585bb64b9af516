// Accounts and sign-in: password checks, second-factor challenges, and the
// sessions whose opaque tokens are kept only as SHA-256 hashes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api.hpp"

namespace quorvel::service {

struct TokenPair {
  std::string access;
  std::string refresh;
};

struct AccessGrant {
  int64_t user = 0;
  int64_t session = 0;
};

// The user with that email and password, if both are right.
std::optional<int64_t> checkPassword(Database& db, std::string_view email,
                                     std::string_view password);
bool hasSecondFactor(Database& db, int64_t user);

// A new sign-in with its first token pair.
TokenPair startSession(Service& svc, int64_t user);

// The user and session of a live access token.
std::optional<AccessGrant> checkAccessToken(Database& db, std::string_view token);

// Exchanges a refresh token for a new pair; the old refresh token stops
// working (after the reuse window of the options).
std::optional<TokenPair> refreshSession(Service& svc, std::string_view refreshToken);

void revokeSession(Database& db, int64_t session);

inline constexpr int64_t kMfaChallengeTtl = 300;
inline constexpr int kMfaMaxAttempts = 5;

std::string startMfaChallenge(Database& db, int64_t user);

// The user whose challenge this is, once the code is right. A challenge is
// used once; it dies after five minutes or after too many wrong codes.
Result<int64_t> redeemMfaChallenge(Database& db, std::string_view challenge, std::string_view code);

// The brand the request works on: the X-Brand-Id header when it is given,
// else the brand last switched to, else the user's first brand.
Result<int64_t> resolveBrand(Database& db, int64_t user, const std::optional<std::string>& header);
bool isMember(Database& db, int64_t user, int64_t brand);

}  // namespace quorvel::service
