#pragma once
// The platform's per-user secret protection, as the token store sees it: bytes
// sealed so that only the same user account on the same machine can open
// them again. On Linux this is a key kept in the Secret Service (libsecret);
// a Windows build would put DPAPI behind the same interface.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::storage {

class SecretProtection {
 public:
  virtual ~SecretProtection() = default;

  // Seals `plain` for the current user. No value and no error when the
  // protection cannot be had right now (no Secret Service answers, no
  // keyring): the caller then keeps the bytes in a file only the owner can
  // read. An error is a real failure and nothing should be written.
  virtual Result<std::optional<std::string>> protect(std::string_view plain) = 0;

  // Opens bytes sealed by `protect` for this user. Fails, without side
  // effects, for bytes it did not seal or whose key it cannot reach.
  virtual Result<std::string> unprotect(std::string_view sealed) = 0;
};

// The protection this platform offers: the Secret Service on Linux. Making it
// touches neither the disk nor the bus.
std::shared_ptr<SecretProtection> platformSecretProtection();

}  // namespace quorvel::storage
