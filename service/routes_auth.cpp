/*
 * Signs users in, renews their tokens and signs them out. Login asks the throttle first, then
 * checks the password, and gives out either tokens or, for a user with a second factor, a short
 * challenge that verifyMfa redeems together with the code. Both ways end in signedIn, which starts
 * the session.
 */
#include "accounts.hpp"
#include "clock.hpp"
#include "records.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace {

// Text of nothing but blanks gives an empty string; the early return keeps the npos out of the
// substr below.
std::string trimmed(std::string text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

// Starts a session as a side effect, so call it only after each factor the user has is checked.
Json signedIn(Service& svc, int64_t user) {
  const TokenPair pair = startSession(svc, user);
  return Json{{"tokens", {{"access", pair.access}, {"refresh", pair.refresh}}},
              {"mfa_required", false},
              {"user", userJson(svc, user)}};
}

Result<Reply> login(Call& call) {
  const auto email = requireText(call.body, "email", 254);
  if (!email) return std::unexpected(email.error());
  const auto password = requireText(call.body, "password", 1024);
  if (!password) return std::unexpected(password.error());

  const Options& options = call.svc.options;
  const std::string account = accountKey(*email);
  const std::string& address = call.req.remote_addr;
  auto& throttle = signInThrottle();
  // Comes before the password check, so a locked account or address does not reach it. The wait is
  // rounded up to whole minutes: 61 seconds gives (61 + 59) / 60 = 2 minutes, 60 gives 1 minute.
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
  // No session exists yet at this point; the client gets only a token to send back with its code.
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
  // Here a 401 is right, unlike in login: the client's token really is no longer accepted, and the
  // user has to sign in again.
  if (!pair) return fail(401, "Token is invalid or expired.");
  return Reply{200, Json{{"access", pair->access}, {"refresh", pair->refresh}}};
}

Result<Reply> me(Call& call) { return Reply{200, userJson(call.svc, call.user)}; }

Result<Reply> logout(Call& call) {
  revokeSession(call.svc.db, call.session);
  return Reply{200, Json{{"detail", "Signed out."}}};
}

}  // namespace

// The first three are public because their callers have no valid access token yet, or no longer
// have one.
void addAuthRoutes(Api& api) {
  api.post("/auth/login/", Scope::Public, login);
  api.post("/auth/mfa/verify/", Scope::Public, verifyMfa);
  api.post("/auth/token/refresh/", Scope::Public, refresh);
  api.get("/auth/me/", Scope::User, me);
  api.post("/auth/logout/", Scope::User, logout);
}

}  // namespace quorvel::service
