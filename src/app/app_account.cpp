// Account, credits, text generation and notifications, and the two service
// pages opened in the system browser.
#include "app/app.hpp"

namespace quorvel::app {

APIResult App::GetConnectedAccounts() { return envelope(client_.GetConnectedAccounts()); }

// Nothing is reported back: a browser that cannot be opened goes unnoticed
// by the page, which waits for nothing.
void App::OpenConnectAccountsPage() { (void)openURL_(webOrigin() + "/social/"); }

APIResult App::GeneratePost(const std::string& prompt, const List<std::string>& platforms, const std::string& tone) {
  return envelope(client_.GeneratePost(prompt, platforms, tone));
}

APIResult App::GetCreditUsage() { return envelope(client_.GetCreditUsage()); }

APIResult App::GetSubscriptionStatus() { return envelope(client_.GetSubscriptionStatus()); }

void App::OpenUpgradePage() { (void)openURL_(webOrigin() + "/subscription/"); }

APIResult App::GetNotifications() { return envelope(client_.GetNotifications()); }

APIResult App::GetUnreadNotificationCount() { return envelope(client_.GetUnreadNotificationCount()); }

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
