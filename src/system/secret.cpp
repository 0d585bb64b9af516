/*
 * Turns bytes from fillRandom into hex text, or hands on its error instead of a token.
 */
#include "system/secret.hpp"

#include <array>

#include "system/random_bytes.hpp"

namespace quorvel::system {

Result<std::string> randomToken() {
  std::array<unsigned char, 16> bytes{};
  if (auto filled = fillRandom(bytes); !filled) return std::unexpected(filled.error());
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // The high four bits come first: 0x3F gives "3f".
    token += hex[b >> 4];
    token += hex[b & 0x0F];
  }
  return token;
}

}  // namespace quorvel::system
