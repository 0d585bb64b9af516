#include "api/client.hpp"

namespace quorvel::api {

Result<DashboardSummary> Client::GetDashboard() {
  DashboardSummary summary;
  if (auto status = Get("/dashboard/", &summary); !status) return std::unexpected(*status.error);
  return summary;
}

}  // namespace quorvel::api
