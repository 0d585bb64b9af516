/*
 * Fetches the dashboard summary in one GET, returning the record or the error.
 */
#include "api/client.hpp"

namespace quorvel::api {

Result<DashboardSummary> Client::GetDashboard() {
  DashboardSummary summary;
  auto status = Get("/dashboard/", &summary);
  return outcome(status, std::move(summary));
}

}  // namespace quorvel::api
