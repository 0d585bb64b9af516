#pragma once
// Files and folders for this user alone (mode 0700/0600 on Linux, an access
// list for the user on Windows), for work files such as compressed videos.
// Errors carry the system's reason only; the caller says what it was doing.
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::system {

// A new folder in `parent`, named `prefix` and six random characters.
Result<std::string> makePrivateFolder(const std::string& parent, std::string_view prefix);

// Creates `path` empty; false when something of that name already exists.
Result<bool> createPrivateFile(const std::string& path);

}  // namespace quorvel::system
