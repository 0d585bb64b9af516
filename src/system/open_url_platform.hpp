#pragma once
// The system's part of OpenURL, one implementation per system: hands a URL
// that OpenURL has checked to the user's default browser.
#include <string>

#include "common/error.hpp"

namespace quorvel::system {

Result<void> handToBrowser(const std::string& url);

}  // namespace quorvel::system
