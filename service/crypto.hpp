// The cryptography the service needs, all of it from OpenSSL: random tokens,
// digests, HMAC, password hashing (PBKDF2-HMAC-SHA256) and RFC 6238 TOTP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::service {

// Bytes from the operating system's cryptographic source. Throws when the
// source fails: there is no sound way to go on without it.
std::string randomBytes(size_t count);

std::string toHex(std::string_view bytes);
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw digest
bool constantTimeEqual(std::string_view a, std::string_view b);

// A new opaque token: the prefix, then 32 random bytes in hex.
std::string newToken(std::string_view prefix);

// Passwords are kept as "pbkdf2_sha256$<iterations>$<salt hex>$<digest hex>".
inline constexpr int kPasswordIterations = 600'000;
std::string hashPassword(std::string_view password, int iterations = kPasswordIterations);
bool verifyPassword(std::string_view password, std::string_view stored);

// RFC 4648 base32 (upper case, padding optional when decoding; blanks and
// lower case are accepted as people type them).
std::string base32Encode(std::string_view bytes);
std::optional<std::string> base32Decode(std::string_view text);

// RFC 6238: HMAC-SHA-1, 30-second steps, six digits.
inline constexpr int64_t kTotpStepSeconds = 30;
int64_t totpStep(int64_t unixSeconds);
std::string totpCode(std::string_view secret, int64_t step);

}  // namespace quorvel::service
