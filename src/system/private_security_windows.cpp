/*
 * Writes the access list as text around the current user's security identifier and has Windows
 * turn it into a binary descriptor. forCurrentUser reads the identifier from the process token,
 * builds the text and keeps the result in a State. Copies of a PrivateSecurity share that State,
 * and the descriptor is freed with the last of them.
 */
#include <windows.h>
#include <sddl.h>

#include <vector>

#include "system/private_security.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {

struct PrivateSecurity::State {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{};
  ~State() {
    if (descriptor != nullptr) ::LocalFree(descriptor);
  }
};

namespace {

// The current user's security identifier as text ("S-1-5-21-...").
Result<std::wstring> currentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return std::unexpected(windowsError("process token", ::GetLastError()));
  // The first call only asks for the size: it fails without a buffer but sets size.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  const bool read = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  // Saved before CloseHandle, which may overwrite it.
  const DWORD code = ::GetLastError();
  ::CloseHandle(token);
  if (!read) return std::unexpected(windowsError("process token", code));
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return std::unexpected(windowsError("process token", ::GetLastError()));
  std::wstring sid = text;
  ::LocalFree(text);
  return sid;
}

}  // namespace

Result<PrivateSecurity> PrivateSecurity::forCurrentUser() {
  auto sid = currentUserSid();
  if (!sid) return std::unexpected(sid.error());
  // P: protected (nothing inherited); OICI: files and folders made inside
  // inherit the same; FA: full access.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + *sid + L")";
  auto state = std::make_shared<State>();
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &state->descriptor,
                                                              nullptr))
    return std::unexpected(windowsError("private access list", ::GetLastError()));
  // The attributes only point at the descriptor, so State holds both; FALSE keeps child processes
  // from inheriting the handle.
  state->attributes = {sizeof(SECURITY_ATTRIBUTES), state->descriptor, FALSE};
  return PrivateSecurity(std::move(state));
}

SECURITY_ATTRIBUTES* PrivateSecurity::attributes() const { return &state_->attributes; }

}  // namespace quorvel::system
