// Scheduling and dashboard: each operation is one Client call in an envelope.
#include "app/app.hpp"

namespace quorvel::app {

APIResult App::GetDashboard() { return envelope(client_.GetDashboard()); }

APIResult App::GetCalendarPosts(const std::string& month) { return envelope(client_.GetCalendarPosts(month)); }

APIResult App::GetUpcomingPosts() { return envelope(client_.GetUpcomingPosts()); }

APIResult App::GetPostDetail(std::int64_t id) { return envelope(client_.GetPostDetail(id)); }

// The page's object is read into the request record and written again by it,
// so the record's rules decide what reaches the service (a given
// media_asset_id of 0 is sent, a missing one is not).
APIResult App::ScheduleContent(const Json& request) {
  auto parsed = fromJson<api::ScheduleContentRequest>(request);
  if (!parsed) return failure(wrap("invalid schedule request", parsed.error()).error());
  return envelope(client_.ScheduleContent(*parsed));
}

APIResult App::ReschedulePost(std::int64_t id, const std::string& scheduledAt) {
  return envelope(client_.ReschedulePost(id, scheduledAt));
}

APIResult App::UpdateCaption(std::int64_t id, const std::string& caption, const std::string& hashtags) {
  return envelope(client_.UpdateCaption(id, caption, hashtags));
}

APIResult App::DeletePost(std::int64_t id) { return envelope(client_.DeletePost(id)); }

APIResult App::CancelBatch(const std::string& batchID) { return envelope(client_.CancelBatch(batchID)); }

APIResult App::GetHolidays(const std::string& month) { return envelope(client_.GetHolidays(month)); }

}  // namespace quorvel::app
