#include "api/client.hpp"
#include "api/query_values.hpp"

namespace quorvel::api {

// Month keys ("YYYY-MM") go into the query as the page gives them, once
// they are known to be month keys.
Result<List<CalendarPost>> Client::GetCalendarPosts(const std::string& month) {
  if (auto ok = checkMonth(month); !ok) return std::unexpected(ok.error());
  CalendarPostsResponse answer;
  auto status = Get("/scheduling/posts/?month=" + month, &answer);
  return outcome(status, std::move(answer.Posts));
}

Result<List<CalendarPost>> Client::GetUpcomingPosts() {
  CalendarPostsResponse answer;
  auto status = Get("/scheduling/upcoming/", &answer);
  return outcome(status, std::move(answer.Posts));
}

Result<CalendarPost> Client::GetPostDetail(std::int64_t id) {
  if (auto ok = checkId("post", id); !ok) return std::unexpected(ok.error());
  CalendarPost post;
  auto status = Get("/scheduling/posts/" + std::to_string(id) + "/", &post);
  return outcome(status, std::move(post));
}

Result<Map<Json>> Client::ScheduleContent(const ScheduleContentRequest& request) {
  Map<Json> answer;
  auto status = Post("/scheduling/schedule-content/", toJson(request), &answer);
  return outcome(status, std::move(answer));
}

// The changes below answer with a body nobody reads; only the outcome counts.
Result<void> Client::ReschedulePost(std::int64_t id, const std::string& scheduledAt) {
  return outcome(Post("/scheduling/reschedule/", toJson(RescheduleRequest{.PostID = id, .ScheduledAt = scheduledAt})));
}

Result<void> Client::UpdateCaption(std::int64_t id, const std::string& caption, const std::string& hashtags) {
  return outcome(Post("/scheduling/update-caption/",
                      toJson(UpdateCaptionRequest{.PostID = id, .Caption = caption, .Hashtags = hashtags})));
}

// Deleting and cancelling are POSTs with a JSON body, not DELETE requests.
Result<void> Client::DeletePost(std::int64_t id) {
  return outcome(Post("/scheduling/delete/", toJson(DeletePostRequest{.PostID = id})));
}

Result<void> Client::CancelBatch(const std::string& batchID) {
  return outcome(Post("/scheduling/cancel-batch/", toJson(CancelBatchRequest{.BatchID = batchID})));
}

Result<List<Holiday>> Client::GetHolidays(const std::string& month) {
  if (auto ok = checkMonth(month); !ok) return std::unexpected(ok.error());
  HolidaysResponse answer;
  auto status = Get("/scheduling/holidays/?month=" + month, &answer);
  return outcome(status, std::move(answer.Holidays));
}

}  // namespace quorvel::api
