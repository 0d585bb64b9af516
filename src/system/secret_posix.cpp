/*
 * Draws random bytes and compares secrets through OpenSSL's libcrypto.
 */
#include "system/random_bytes.hpp"
#include "system/secret.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

namespace quorvel::system {

Result<void> fillRandom(std::span<unsigned char> bytes) {
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::array<char, 256> reason{};
    ERR_error_string_n(ERR_get_error(), reason.data(), reason.size());
    return fail(reason.data());
  }
  return {};
}

bool sameSecret(std::string_view expected, std::string_view given) {
  // CRYPTO_memcmp reads expected.size() bytes from both sides, so the sizes must be found equal
  // first; its time depends on that length, not on the content.
  return !expected.empty() && expected.size() == given.size() &&
         CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace quorvel::system
