// Accounts and sign-in: password checks, second-factor challenges, and the
// sessions whose opaque tokens are kept only as SHA-256 hashes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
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

// The current code of the user's authenticator app, if the user has one and
// `code` is it. Like a challenge's code, each step's code is accepted once.
bool acceptSecondFactorCode(Database& db, int64_t user, std::string_view code);

// Wrong passwords per account and per address, wherever a password is typed
// (the API's sign-in and the Google sign-in page). Each key counts its
// failures from the first one on; at the limit it is refused until that
// window ends, and a sign-in that succeeds clears it. Kept in memory: a
// restart forgets.
class SignInThrottle {
 public:
  // Seconds until the account or the address may try again; 0 when it may now.
  int64_t lockedFor(const Options& o, const std::string& account, const std::string& address);
  void failed(const Options& o, const std::string& account, const std::string& address);
  void succeeded(const std::string& account, const std::string& address);

 private:
  struct Entry {
    int64_t since = 0;
    int64_t count = 0;
  };
  int64_t remaining(const Options& o, const std::string& key, int64_t limit, int64_t now) const;

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

SignInThrottle& signInThrottle();

// An email as the throttle counts it: trimmed and lower case.
std::string accountKey(std::string_view email);

// The brand the request works on: the X-Brand-Id header when it is given,
// else the brand last switched to, else the user's first brand.
Result<int64_t> resolveBrand(Database& db, int64_t user, const std::optional<std::string>& header);
bool isMember(Database& db, int64_t user, int64_t brand);

}  // namespace quorvel::service
