#pragma once
// Hands a URL to the system browser. On Linux this runs `xdg-open` (which
// honours $BROWSER) without a shell and without waiting for the browser; the
// child is reaped so it never lingers as a zombie. Only http: and https:
// URLs are opened; anything else is refused with an error.
#include <string>

#include "common/error.hpp"

namespace quorvel::system {

Result<void> OpenURL(const std::string& url);

}  // namespace quorvel::system
