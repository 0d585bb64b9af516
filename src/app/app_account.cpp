// Account, credits, text generation and notifications, and the two service
// pages opened in the system browser.
#include "app/app.hpp"
#include "shell/browser/open_url.hpp"

namespace quorvel::app {

APIResult App::GetConnectedAccounts() { return envelope(client_.GetConnectedAccounts()); }

// Nothing is reported back: a browser that cannot be opened goes unnoticed
// by the page, which waits for nothing.
void App::OpenConnectAccountsPage() { (void)shell::OpenURL(webOrigin() + "/social/"); }

APIResult App::GeneratePost(const std::string& prompt, const List<std::string>& platforms, const std::string& tone) {
  return envelope(client_.GeneratePost(prompt, platforms, tone));
}

APIResult App::GetCreditUsage() { return envelope(client_.GetCreditUsage()); }

APIResult App::GetSubscriptionStatus() { return envelope(client_.GetSubscriptionStatus()); }

void App::OpenUpgradePage() { (void)shell::OpenURL(webOrigin() + "/subscription/"); }

APIResult App::GetNotifications() {
  List<api::Notification> notifications;
  if (auto status = client_.Get("/notifications/", &notifications); !status) return failure(*status.error);
  return succeed(notifications);
}

// Whatever integer members the service's object has, passed on unchanged.
APIResult App::GetUnreadNotificationCount() {
  Map<std::int64_t> counts;
  if (auto status = client_.Get("/notifications/unread-count/", &counts); !status) return failure(*status.error);
  return succeed(counts);
}

}  // namespace quorvel::app
