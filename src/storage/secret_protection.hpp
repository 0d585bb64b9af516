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

  // Seals `plain` for the current user. No value and no error only when
  // this session has no such protection at all (no Secret Service, no
  // session bus): the caller then keeps the bytes in a file only the owner
  // can read. A protection that exists but is locked, slow or failing is an
  // error, and nothing should be written: a protected file must never be
  // replaced by a plain one because the keyring was not at hand.
  virtual Result<std::optional<std::string>> protect(std::string_view plain) = 0;

  // Opens bytes sealed by `protect` for this user. Fails, without side
  // effects, for bytes it did not seal or whose key it cannot reach.
  virtual Result<std::string> unprotect(std::string_view sealed) = 0;
};

// The protection this platform offers: the Secret Service on Linux. Making it
// touches neither the disk nor the bus.
std::shared_ptr<SecretProtection> platformSecretProtection();

}  // namespace quorvel::storage
