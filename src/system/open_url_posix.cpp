#include "system/open_url_platform.hpp"
#include "system/process.hpp"

namespace quorvel::system {

Result<void> handToBrowser(const std::string& url) {
  // Browsers are chatty and live long: nothing of ours is handed to them and
  // they are not waited for.
  return startDetached({"xdg-open", {url}});
}

}  // namespace quorvel::system
