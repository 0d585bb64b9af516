/*
 * Wraps OpenSSL so that the service can pass keys, salts and digests around as std::string byte
 * buffers, with hex or base32 as their text form. The password pair shares one record format:
 * hashPassword stores the iteration count and salt beside the digest, and verifyPassword reads
 * them back to derive the digest again. For one-time codes, totpStep turns a time into a step
 * number, and totpCode turns that number and the raw secret into six digits. No state is kept
 * between calls; a failing random source, PBKDF2 or HMAC call throws.
 */
#include "crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace quorvel::service {

namespace {

// Fails on an odd length or a non-hex character, while empty input gives an empty string rather
// than nullopt. "a1" becomes the single byte 10 * 16 + 1 = 161.
std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
  }
  return out;
}

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
  std::string out(32, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                        iterations, EVP_sha256(), int(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

std::string hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(md, key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), digest, &length))
    throw std::runtime_error("HMAC failed");
  // HMAC sets length to the digest's real size, 32 bytes for SHA-256 and 20 for SHA-1, so the
  // unused tail of the buffer is left out.
  return std::string(reinterpret_cast<char*>(digest), length);
}

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

}  // namespace

std::string randomBytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
    throw std::runtime_error("the random source failed");
  return out;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return toHex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  return hmac(EVP_sha256(), key, data);
}

// CRYPTO_memcmp reads a.size() bytes from both sides, so the sizes must match first. Unlike ==,
// its running time does not depend on where the first difference lies.
bool constantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string newToken(std::string_view prefix) {
  return std::string(prefix) + toHex(randomBytes(32));
}

std::string hashPassword(std::string_view password, int iterations) {
  const std::string salt = randomBytes(16);
  return "pbkdf2_sha256$" + std::to_string(iterations) + "$" + toHex(salt) + "$" +
         toHex(pbkdf2(password, salt, iterations));
}

// The iteration count comes from the stored record, so existing hashes still verify after
// kPasswordIterations changes. A record that does not parse gives false, not an exception.
bool verifyPassword(std::string_view password, std::string_view stored) {
  // pbkdf2_sha256$<iterations>$<salt>$<digest>
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t pos; (pos = stored.find('$', start)) != std::string_view::npos; start = pos + 1)
    parts.push_back(stored.substr(start, pos - start));
  parts.push_back(stored.substr(start));
  if (parts.size() != 4 || parts[0] != "pbkdf2_sha256") return false;
  int iterations = 0;
  for (char c : parts[1]) {
    // Tested before each digit is added, so the largest value reached is 100,000,000 * 10 + 9 =
    // 1,000,000,009, which still fits an int.
    if (c < '0' || c > '9' || iterations > 100'000'000) return false;
    iterations = iterations * 10 + (c - '0');
  }
  const auto salt = fromHex(parts[2]);
  const auto digest = fromHex(parts[3]);
  if (iterations <= 0 || !salt || !digest) return false;
  return constantTimeEqual(pbkdf2(password, *salt, iterations), *digest);
}

std::string base32Encode(std::string_view bytes) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      // Takes the oldest five unread bits; bits already written stay above them in buffer and are
      // masked off. The byte 0x66 (01100110) gives 01100 = 12 = 'M' and leaves 110.
      out.push_back(kBase32Alphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // Leftover bits are filled with zeros on the right: 110 becomes 11000 = 24 = 'Y', and padding
  // then makes it "MY======".
  if (bits > 0) out.push_back(kBase32Alphabet[(buffer << (5 - bits)) & 31]);
  while (out.size() % 8 != 0) out.push_back('=');
  return out;
}

std::optional<std::string> base32Decode(std::string_view text) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' || c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const auto index = kBase32Alphabet.find(c);
    if (index == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | uint32_t(index);
    bits += 5;
    if (bits >= 8) {
      out.push_back(char((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  // Fewer than eight bits make no byte, so "A" alone is refused just like empty text.
  if (out.empty()) return std::nullopt;
  return out;
}

int64_t totpStep(int64_t unixSeconds) { return unixSeconds / kTotpStepSeconds; }

std::string totpCode(std::string_view secret, int64_t step) {
  // RFC 4226 HOTP over the step counter, big-endian, with dynamic truncation.
  std::string counter(8, '\0');
  for (int i = 7; i >= 0; --i, step >>= 8) counter[size_t(i)] = char(step & 0xff);
  const std::string digest = hmac(EVP_sha1(), secret, counter);
  // The low four bits of the last SHA-1 byte give an offset of 0 to 15, so the four bytes read end
  // at index 18 at most, inside the 20-byte digest.
  const size_t offset = size_t(digest[19] & 0x0f);
  // The uint8_t casts stop a negative char from spreading its sign into the higher bytes, and 0x7f
  // clears the top bit.
  const uint32_t binary = (uint32_t(uint8_t(digest[offset]) & 0x7f) << 24) |
                          (uint32_t(uint8_t(digest[offset + 1])) << 16) |
                          (uint32_t(uint8_t(digest[offset + 2])) << 8) |
                          uint32_t(uint8_t(digest[offset + 3]));
  char buf[8];
  // Leading zeros are part of the code: 5,000,042 gives "000042".
  std::snprintf(buf, sizeof buf, "%06u", binary % 1'000'000);
  return buf;
}

}  // namespace quorvel::service
