/*
 * Reads the account's credit usage and subscription state, each with one GET whose decoded record
 * is returned unless the request failed.
 */
#include "api/client.hpp"

namespace quorvel::api {

Result<CreditUsage> Client::GetCreditUsage() {
  CreditUsage usage;
  auto status = Get("/credits/usage/", &usage);
  return outcome(status, std::move(usage));
}

Result<SubscriptionStatus> Client::GetSubscriptionStatus() {
  SubscriptionStatus subscription;
  auto status = Get("/subscription/status/", &subscription);
  return outcome(status, std::move(subscription));
}

}  // namespace quorvel::api
