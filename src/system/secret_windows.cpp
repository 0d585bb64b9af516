#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "system/random_bytes.hpp"
#include "system/secret.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {

Result<void> fillRandom(std::span<unsigned char> bytes) {
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return fail("random source: status " + std::to_string(static_cast<unsigned long>(status)));
  return {};
}

bool sameSecret(std::string_view expected, std::string_view given) {
  if (expected.empty() || expected.size() != given.size()) return false;
  // Every byte is looked at, whatever the first difference; the volatile
  // keeps the compiler from stopping early.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference = difference | static_cast<unsigned char>(expected[i] ^ given[i]);
  return difference == 0;
}

}  // namespace quorvel::system
