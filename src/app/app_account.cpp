// The two service pages opened in the system browser, and the newest
// notification each user has seen.
#include "app/app.hpp"

namespace quorvel::app {

// Nothing is reported back: a browser that cannot be opened goes unnoticed
// by the page, which waits for nothing.
void App::OpenConnectAccountsPage() { (void)openURL_(webOrigin() + "/social/"); }

void App::OpenUpgradePage() { (void)openURL_(webOrigin() + "/subscription/"); }

APIResult App::GetLastSeenNotification() {
  std::int64_t user = 0;
  {
    std::lock_guard lock(sessionMu_);
    if (user_) user = user_->ID;
  }
  if (user <= 0) return succeed(std::int64_t{0});
  return envelope(seenNotifications_.LastSeen(user));
}

APIResult App::SetLastSeenNotification(std::int64_t id) {
  std::int64_t user = 0;
  {
    std::lock_guard lock(sessionMu_);
    if (user_) user = user_->ID;
  }
  if (user <= 0) return failure("no user is signed in");
  return envelope(seenNotifications_.MarkSeen(user, id));
}

}  // namespace quorvel::app
