// The token file's protection on Windows: DPAPI, for the current user, with
// no extra entropy and never a prompt. The sealed bytes open only for the
// same user account (on this machine, or wherever its roaming profile goes).
#include <windows.h>
#include <dpapi.h>

#include "storage/secret_protection.hpp"
#include "system/windows_text.hpp"

namespace quorvel::storage {
namespace {

DATA_BLOB blobOf(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string takeBlob(DATA_BLOB& blob) {
  std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  ::SecureZeroMemory(blob.pbData, blob.cbData);
  ::LocalFree(blob.pbData);
  return bytes;
}

class DpapiProtection final : public SecretProtection {
 public:
  Result<std::optional<std::string>> protect(std::string_view plain) override {
    DATA_BLOB in = blobOf(plain), out{};
    if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
      return std::unexpected(system::windowsError("DPAPI", ::GetLastError()));
    return std::optional<std::string>(takeBlob(out));
  }

  Result<std::string> unprotect(std::string_view sealed) override {
    DATA_BLOB in = blobOf(sealed), out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
      return std::unexpected(system::windowsError("DPAPI", ::GetLastError()));
    return takeBlob(out);
  }
};

}  // namespace

std::shared_ptr<SecretProtection> platformSecretProtection() { return std::make_shared<DpapiProtection>(); }

}  // namespace quorvel::storage
