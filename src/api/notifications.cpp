/*
 * Fetches the notification list and the unread counts, each decoded straight from the answer's top
 * level and returned unless the request failed.
 */
#include "api/client.hpp"

namespace quorvel::api {

Result<List<Notification>> Client::GetNotifications() {
  List<Notification> notifications;
  auto status = Get("/notifications/", &notifications);
  return outcome(status, std::move(notifications));
}

Result<Map<std::int64_t>> Client::GetUnreadNotificationCount() {
  Map<std::int64_t> counts;
  auto status = Get("/notifications/unread-count/", &counts);
  return outcome(status, std::move(counts));
}

}  // namespace quorvel::api
