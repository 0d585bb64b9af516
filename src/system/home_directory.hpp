#pragma once
// The user's home folder: where the token folder lives and where the in-page
// file picker of browser mode starts.
#include <string>

#include "common/error.hpp"

namespace quorvel::system {

// On Linux: HOME as the user's session sets it, else the account's entry in
// the password database (a service started without a login shell may have no
// HOME).
Result<std::string> HomeDirectory();

}  // namespace quorvel::system
