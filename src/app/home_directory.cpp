// The user's home folder, where the in-page file picker of browser mode
// starts: HOME as the user's session sets it, else the account's entry in the
// password database (a service started without a login shell may have no
// HOME).
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace quorvel::app {
namespace {

std::string homeFromAccount() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr ? found->pw_dir : "";
}

}  // namespace

APIResult App::GetHomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return succeed(std::string(home));
  std::string home = homeFromAccount();
  if (home.empty()) return failure("cannot find the home folder");
  return succeed(home);
}

}  // namespace quorvel::app
