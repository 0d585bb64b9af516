/*
 * Checks passwords and second-factor codes, turns a sign-in into a session with an access and a
 * refresh token, and picks the brand a request works on. Token rows hang on a session row:
 * startSession creates both, refreshSession adds a further pair to the same session, and
 * revokeSession ends it, after which checkAccessToken and refreshSession refuse its tokens. The
 * last TOTP step used is kept on the user row, so redeemMfaChallenge and acceptSecondFactorCode
 * share it and a code spent in one is refused in the other. Failed sign-ins are counted in memory,
 * outside the database.
 */
#include "accounts.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "clock.hpp"
#include "crypto.hpp"

namespace quorvel::service {

namespace {

// An unknown email still costs one password hash, so that timing does not
// tell which emails have accounts.
const std::string& decoyHash() {
  // Computed on the first call and then reused; a local static is initialised once even when
  // threads arrive together.
  static const std::string hash = hashPassword("decoy password that matches nothing");
  return hash;
}

// Stores the SHA-256 of the token, so lookups must hash the presented token the same way before
// comparing.
void insertToken(Database& db, std::string_view token, int64_t session, const char* kind,
                 int64_t expiresMs) {
  db.exec("INSERT INTO tokens (hash, session_id, kind, expires_ms) VALUES (?1, ?2, ?3, ?4)",
          sha256Hex(token), session, kind, expiresMs);
}

// The returned pair is the one place the plain tokens exist, since the table gets hashes. The
// options give lifetimes in seconds and the column holds milliseconds: an accessTtl of 600 adds
// 600,000.
TokenPair issuePair(Service& svc, int64_t session) {
  const int64_t now = unixNowMs();
  TokenPair pair{newToken("qat_"), newToken("qrt_")};
  insertToken(svc.db, pair.access, session, "access", now + svc.options.accessTtl * 1000);
  insertToken(svc.db, pair.refresh, session, "refresh", now + svc.options.refreshTtl * 1000);
  return pair;
}

bool sixDigits(std::string_view code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

// The step whose code `code` is, within one step either way of `now` (clocks
// a little apart), and only later than the last step used: a code already
// used (same or earlier step) is refused, as RFC 6238 asks.
std::optional<int64_t> matchingStep(std::string_view secret, int64_t lastStep, std::string_view code, int64_t now) {
  // Anything but six ASCII digits, such as "12345" or "12 456", is refused before a code is
  // computed.
  if (!sixDigits(code)) return std::nullopt;
  const int64_t current = totpStep(now);
  // With lastStep 100 and the clock at step 100, the loop tries 99, 100 and 101, and just 101 can
  // match.
  for (int64_t step = current - 1; step <= current + 1; ++step)
    if (step > lastStep && constantTimeEqual(totpCode(secret, step), code)) return step;
  return std::nullopt;
}

// Throws instead of returning a failure, so a damaged stored secret is not mistaken for a wrong
// code.
std::string decodedSecret(const std::string& text) {
  const auto secret = base32Decode(text);
  if (!secret) throw std::runtime_error("a stored TOTP secret is not base32");
  return *secret;
}

// Seconds on the steady clock, for measuring spans: changes to the system time or to the clock
// offset do not move it. The values mean nothing after a restart.
int64_t steadySeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<int64_t> checkPassword(Database& db, std::string_view email,
                                     std::string_view password) {
  std::optional<int64_t> user;
  std::string stored;
  {
    auto st = db.query("SELECT id, password_hash FROM users WHERE email = ?1", email);
    if (st.step()) {
      user = st.integer(0);
      stored = st.text(1);
    }
  }
  // Hashing happens outside the statement, so other requests go on meanwhile.
  if (!user) {
    // The result is dropped on purpose: the call is made for the time it takes, and the answer is
    // nullopt either way.
    verifyPassword(password, decoyHash());
    return std::nullopt;
  }
  if (!verifyPassword(password, stored)) return std::nullopt;
  return user;
}

// False for an unknown user as well as for one without a stored secret.
bool hasSecondFactor(Database& db, int64_t user) {
  auto st = db.query("SELECT totp_secret IS NOT NULL FROM users WHERE id = ?1", user);
  return st.step() && st.boolean(0);
}

TokenPair startSession(Service& svc, int64_t user) {
  Database::Transaction tx(svc.db);
  const int64_t now = unixNow();
  // Each new sign-in also clears out rows that expired more than a day ago. Tokens expire in
  // milliseconds and challenges in seconds, hence the factor 1000 on the first statement alone.
  svc.db.exec("DELETE FROM tokens WHERE expires_ms < ?1", (now - 86400) * 1000);
  svc.db.exec("DELETE FROM mfa_challenges WHERE expires_at < ?1", now - 86400);
  const int64_t session =
      svc.db.exec("INSERT INTO sessions (user_id, created_at) VALUES (?1, ?2)", user, now).lastId;
  TokenPair pair = issuePair(svc, session);
  tx.commit();
  return pair;
}

// The kind test keeps a refresh token from passing as an access token, and the join refuses a
// token whose session is revoked.
std::optional<AccessGrant> checkAccessToken(Database& db, std::string_view token) {
  auto st = db.query(
      "SELECT s.user_id, s.id FROM tokens t JOIN sessions s ON s.id = t.session_id "
      "WHERE t.hash = ?1 AND t.kind = 'access' AND t.expires_ms > ?2 AND s.revoked_at IS NULL",
      sha256Hex(token), unixNowMs());
  if (!st.step()) return std::nullopt;
  return AccessGrant{st.integer(0), st.integer(1)};
}

std::optional<TokenPair> refreshSession(Service& svc, std::string_view refreshToken) {
  Database::Transaction tx(svc.db);
  const int64_t now = unixNowMs();
  const std::string hash = sha256Hex(refreshToken);
  int64_t session = 0;
  {
    auto st = svc.db.query(
        "SELECT t.session_id, t.rotated_ms FROM tokens t JOIN sessions s ON s.id = t.session_id "
        "WHERE t.hash = ?1 AND t.kind = 'refresh' AND t.expires_ms > ?2 AND s.revoked_at IS NULL",
        hash, now);
    if (!st.step()) return std::nullopt;
    session = st.integer(0);
    const auto rotatedAt = st.optionalInteger(1);
    // A refresh token that was already exchanged still works inside the reuse window, and each
    // such use yields another pair. With a window of 30 seconds and a first exchange at 1,000,000
    // ms, a use at 1,029,999 passes and one at 1,030,000 is refused.
    if (rotatedAt && now - *rotatedAt >= svc.options.refreshReuseWindow * 1000) return std::nullopt;
  }
  // COALESCE keeps the time of the first exchange; overwriting it would let repeated use push the
  // window forward without end.
  svc.db.exec("UPDATE tokens SET rotated_ms = COALESCE(rotated_ms, ?2) WHERE hash = ?1", hash, now);
  TokenPair pair = issuePair(svc, session);
  tx.commit();
  return pair;
}

void revokeSession(Database& db, int64_t session) {
  Database::Transaction tx(db);
  // The revoked_at IS NULL condition keeps the first revocation time when a session is revoked
  // again.
  db.exec("UPDATE sessions SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL", session,
          unixNow());
  db.exec("DELETE FROM tokens WHERE session_id = ?1", session);
  tx.commit();
}

// The caller gets the plain challenge to hand back later with the code; the table holds its hash
// and an expiry in seconds.
std::string startMfaChallenge(Database& db, int64_t user) {
  const std::string challenge = newToken("mfa_");
  db.exec("INSERT INTO mfa_challenges (hash, user_id, expires_at) VALUES (?1, ?2, ?3)",
          sha256Hex(challenge), user, unixNow() + kMfaChallengeTtl);
  return challenge;
}

Result<int64_t> redeemMfaChallenge(Database& db, std::string_view challenge,
                                   std::string_view code) {
  Database::Transaction tx(db);
  const int64_t now = unixNow();
  const std::string hash = sha256Hex(challenge);
  int64_t user = 0;
  std::string secretText;
  int64_t lastStep = 0;
  {
    auto st = db.query(
        "SELECT c.user_id, c.attempts, u.totp_secret, u.totp_last_step FROM mfa_challenges c "
        "JOIN users u ON u.id = c.user_id "
        "WHERE c.hash = ?1 AND c.used = 0 AND c.expires_at > ?2",
        hash, now);
    // An unknown, used or expired challenge gets the same answer, as does a user whose secret has
    // been removed since the challenge was issued.
    if (!st.step() || st.isNull(2))
      return fail(400, "This verification has expired. Please sign in again.");
    if (st.integer(1) >= kMfaMaxAttempts)
      return fail(400, "Too many wrong codes. Please sign in again.");
    user = st.integer(0);
    secretText = st.text(2);
    lastStep = st.integer(3);
  }
  if (const auto step = matchingStep(decodedSecret(secretText), lastStep, code, now)) {
    // Spending the challenge and recording the step are committed together, so neither can be
    // saved without the other.
    db.exec("UPDATE mfa_challenges SET used = 1 WHERE hash = ?1", hash);
    db.exec("UPDATE users SET totp_last_step = ?2 WHERE id = ?1", user, *step);
    tx.commit();
    return user;
  }
  // The raised count must be committed although the call fails; otherwise the limit above would
  // not see this try. The challenge stays open, so after four wrong codes a fifth try is still
  // checked.
  db.exec("UPDATE mfa_challenges SET attempts = attempts + 1 WHERE hash = ?1", hash);
  tx.commit();
  return fail(400, "Invalid verification code.");
}

bool acceptSecondFactorCode(Database& db, int64_t user, std::string_view code) {
  Database::Transaction tx(db);
  std::string secretText;
  int64_t lastStep = 0;
  {
    auto st = db.query("SELECT totp_secret, totp_last_step FROM users WHERE id = ?1", user);
    // No such user or no stored secret gives false, the same as a wrong code.
    if (!st.step() || st.isNull(0)) return false;
    secretText = st.text(0);
    lastStep = st.integer(1);
  }
  const auto step = matchingStep(decodedSecret(secretText), lastStep, code, unixNow());
  if (!step) return false;
  db.exec("UPDATE users SET totp_last_step = ?2 WHERE id = ?1", user, *step);
  tx.commit();
  return true;
}

// --- failed sign-ins -----------------------------------------------------------------

int64_t SignInThrottle::lockedFor(const Options& o, const std::string& account, const std::string& address) {
  std::lock_guard lock(mutex_);
  const int64_t now = steadySeconds();
  // Both keys are looked up and the longer wait wins. The prefixes keep an account and an address
  // with equal text apart in the one map.
  return std::max(remaining(o, "account " + account, o.signInAttempts, now),
                  remaining(o, "address " + address, o.signInAttemptsPerAddress, now));
}

void SignInThrottle::failed(const Options& o, const std::string& account, const std::string& address) {
  std::lock_guard lock(mutex_);
  const int64_t now = steadySeconds();
  for (const auto& key : {"account " + account, "address " + address}) {
    auto& entry = entries_[key];
    // A new key has count 0 and starts its window here. With a window of 900 seconds, failures at
    // 0, 10 and 880 make three, while one at 900 starts over at one.
    if (entry.count == 0 || now - entry.since >= o.signInWindow) entry = {now, 0};
    ++entry.count;
  }
  // The sweep runs just when the map is large, and it drops ended windows alone, so a lock still
  // running survives it.
  if (entries_.size() > 100'000)
    std::erase_if(entries_, [&](const auto& e) { return now - e.second.since >= o.signInWindow; });
}

void SignInThrottle::succeeded(const std::string& account, const std::string& address) {
  std::lock_guard lock(mutex_);
  entries_.erase("account " + account);
  entries_.erase("address " + address);
}

// The caller must hold mutex_. With since 1000, a window of 900 and now 1300, a key at its limit
// has 600 seconds left.
int64_t SignInThrottle::remaining(const Options& o, const std::string& key, int64_t limit, int64_t now) const {
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.count < limit) return 0;
  return std::max<int64_t>(0, it->second.since + o.signInWindow - now);
}

SignInThrottle& signInThrottle() {
  static SignInThrottle throttle;
  return throttle;
}

std::string accountKey(std::string_view email) {
  const auto b = email.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  std::string key(email.substr(b, email.find_last_not_of(" \t\r\n") - b + 1));
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return key;
}

bool isMember(Database& db, int64_t user, int64_t brand) {
  auto st = db.query("SELECT 1 FROM brand_members WHERE user_id = ?1 AND brand_id = ?2", user, brand);
  return st.step();
}

Result<int64_t> resolveBrand(Database& db, int64_t user, const std::optional<std::string>& header) {
  if (header) {
    int64_t brand = 0;
    const auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), brand);
    // The whole header must be one positive number: from_chars stops at the x in "12x", so end
    // falls short and the request is refused.
    if (header->empty() || ec != std::errc{} || end != header->data() + header->size() || brand <= 0)
      return fail(400, "X-Brand-Id must be a brand id.");
    if (!isMember(db, user, brand)) return fail(403, "You do not have access to this brand.");
    return brand;
  }
  // Membership rows are the source, so an active brand the user does not belong to is passed over.
  // For memberships 3, 7 and 9, active brand 7 gives 7, while active brand 5 or none gives 3.
  auto st = db.query(
      "SELECT m.brand_id FROM brand_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.user_id = ?1 ORDER BY m.brand_id = u.active_brand_id DESC, m.brand_id LIMIT 1",
      user);
  if (!st.step()) return fail(403, "This account has no brand.");
  return st.integer(0);
}

}  // namespace quorvel::service
