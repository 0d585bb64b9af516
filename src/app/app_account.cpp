#include "app/app.hpp"

// Placeholder until this area lands.
namespace quorvel::app {
namespace { APIResult notYet() { return failure("not available yet"); } }
APIResult App::GetConnectedAccounts() { return notYet(); }
void App::OpenConnectAccountsPage() {}
APIResult App::GeneratePost(const std::string&, const List<std::string>&, const std::string&) { return notYet(); }
APIResult App::GetCreditUsage() { return notYet(); }
APIResult App::GetSubscriptionStatus() { return notYet(); }
void App::OpenUpgradePage() {}
APIResult App::GetNotifications() { return notYet(); }
APIResult App::GetUnreadNotificationCount() { return notYet(); }
}  // namespace quorvel::app
