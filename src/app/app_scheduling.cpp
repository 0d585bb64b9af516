#include "app/app.hpp"

// Placeholder until this area lands.
namespace quorvel::app {
namespace { APIResult notYet() { return failure("not available yet"); } }
APIResult App::GetDashboard() { return notYet(); }
APIResult App::GetCalendarPosts(const std::string&) { return notYet(); }
APIResult App::GetUpcomingPosts() { return notYet(); }
APIResult App::GetPostDetail(std::int64_t) { return notYet(); }
APIResult App::ScheduleContent(const Json&) { return notYet(); }
APIResult App::ReschedulePost(std::int64_t, const std::string&) { return notYet(); }
APIResult App::UpdateCaption(std::int64_t, const std::string&, const std::string&) { return notYet(); }
APIResult App::DeletePost(std::int64_t) { return notYet(); }
APIResult App::CancelBatch(const std::string&) { return notYet(); }
APIResult App::GetHolidays(const std::string&) { return notYet(); }
}  // namespace quorvel::app
