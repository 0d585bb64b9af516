#include "api/client.hpp"

namespace quorvel::api {

Result<CreditUsage> Client::GetCreditUsage() {
  CreditUsage usage;
  if (auto status = Get("/credits/usage/", &usage); !status) return std::unexpected(*status.error);
  return usage;
}

Result<SubscriptionStatus> Client::GetSubscriptionStatus() {
  SubscriptionStatus subscription;
  if (auto status = Get("/subscription/status/", &subscription); !status) return std::unexpected(*status.error);
  return subscription;
}

}  // namespace quorvel::api
