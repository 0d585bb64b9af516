#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>

#include "accounts.hpp"
#include "clock.hpp"
#include "records.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace {

std::string trimmed(std::string text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

Json signedIn(Service& svc, int64_t user) {
  const TokenPair pair = startSession(svc, user);
  return Json{{"tokens", {{"access", pair.access}, {"refresh", pair.refresh}}},
              {"mfa_required", false},
              {"user", userJson(svc, user)}};
}

// Wrong passwords per account and per address. Each key counts its failures
// from the first one on; at the limit it is refused until that window ends,
// and a sign-in that succeeds clears it. Kept in memory: a restart forgets.
class SignInThrottle {
 public:
  // Seconds until the account or the address may try again; 0 when it may now.
  int64_t lockedFor(const Options& o, const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    const int64_t now = seconds();
    return std::max(remaining(o, "account " + account, o.signInAttempts, now),
                    remaining(o, "address " + address, o.signInAttemptsPerAddress, now));
  }

  void failed(const Options& o, const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    const int64_t now = seconds();
    for (const auto& key : {"account " + account, "address " + address}) {
      auto& entry = entries_[key];
      if (entry.count == 0 || now - entry.since >= o.signInWindow) entry = {now, 0};
      ++entry.count;
    }
    if (entries_.size() > 100'000) forgetPast(o, now);
  }

  void succeeded(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    entries_.erase("account " + account);
    entries_.erase("address " + address);
  }

 private:
  struct Entry {
    int64_t since = 0;
    int64_t count = 0;
  };

  static int64_t seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  int64_t remaining(const Options& o, const std::string& key, int64_t limit, int64_t now) const {
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.count < limit) return 0;
    return std::max<int64_t>(0, it->second.since + o.signInWindow - now);
  }

  void forgetPast(const Options& o, int64_t now) {
    std::erase_if(entries_, [&](const auto& e) { return now - e.second.since >= o.signInWindow; });
  }

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

SignInThrottle& signInThrottle() {
  static SignInThrottle throttle;
  return throttle;
}

Result<Reply> login(Call& call) {
  const auto email = requireText(call.body, "email", 254);
  if (!email) return std::unexpected(email.error());
  const auto password = requireText(call.body, "password", 1024);
  if (!password) return std::unexpected(password.error());

  const Options& options = call.svc.options;
  std::string account = trimmed(*email);
  std::transform(account.begin(), account.end(), account.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string& address = call.req.remote_addr;
  auto& throttle = signInThrottle();
  if (const int64_t wait = throttle.lockedFor(options, account, address); wait > 0)
    return std::unexpected(Problem{429,
                                   "Too many failed sign-in attempts. Try again in " +
                                       std::to_string((wait + 59) / 60) + (wait > 60 ? " minutes." : " minute."),
                                   wait});

  // A wrong password is a 400, not a 401: a 401 tells the program that its
  // access token is no longer accepted.
  const auto user = checkPassword(call.svc.db, trimmed(*email), *password);
  if (!user) {
    throttle.failed(options, account, address);
    return fail(400, "Invalid email or password.");
  }
  throttle.succeeded(account, address);
  if (hasSecondFactor(call.svc.db, *user))
    return Reply{200, Json{{"mfa_required", true}, {"mfa_token", startMfaChallenge(call.svc.db, *user)}}};
  return Reply{200, signedIn(call.svc, *user)};
}

Result<Reply> verifyMfa(Call& call) {
  const auto challenge = requireText(call.body, "mfa_token", 256);
  if (!challenge) return std::unexpected(challenge.error());
  const auto code = requireText(call.body, "code", 32);
  if (!code) return std::unexpected(code.error());
  std::string digits;
  for (char c : *code)
    if (c != ' ') digits.push_back(c);  // "123 456" as some apps show it
  const auto user = redeemMfaChallenge(call.svc.db, *challenge, digits);
  if (!user) return std::unexpected(user.error());
  return Reply{200, signedIn(call.svc, *user)};
}

Result<Reply> refresh(Call& call) {
  const auto token = requireText(call.body, "refresh", 256);
  if (!token) return std::unexpected(token.error());
  const auto pair = refreshSession(call.svc, *token);
  if (!pair) return fail(401, "Token is invalid or expired.");
  return Reply{200, Json{{"access", pair->access}, {"refresh", pair->refresh}}};
}

Result<Reply> me(Call& call) { return Reply{200, userJson(call.svc, call.user)}; }

Result<Reply> logout(Call& call) {
  revokeSession(call.svc.db, call.session);
  return Reply{200, Json{{"detail", "Signed out."}}};
}

}  // namespace

void addAuthRoutes(Api& api) {
  api.post("/auth/login/", Scope::Public, login);
  api.post("/auth/mfa/verify/", Scope::Public, verifyMfa);
  api.post("/auth/token/refresh/", Scope::Public, refresh);
  api.get("/auth/me/", Scope::User, me);
  api.post("/auth/logout/", Scope::User, logout);
}

}  // namespace quorvel::service
