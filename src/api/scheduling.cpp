#include "api/client.hpp"

namespace quorvel::api {

namespace {

// The changes answer with a body nobody reads; only the outcome counts.
Result<void> outcome(const Status& status) {
  if (!status) return std::unexpected(*status.error);
  return {};
}

}  // namespace

Result<List<CalendarPost>> Client::GetCalendarPosts(const std::string& month) {
  CalendarPostsResponse answer;
  if (auto status = Get("/scheduling/posts/?month=" + month, &answer); !status) return std::unexpected(*status.error);
  return std::move(answer.Posts);
}

Result<List<CalendarPost>> Client::GetUpcomingPosts() {
  CalendarPostsResponse answer;
  if (auto status = Get("/scheduling/upcoming/", &answer); !status) return std::unexpected(*status.error);
  return std::move(answer.Posts);
}

Result<CalendarPost> Client::GetPostDetail(std::int64_t id) {
  CalendarPost post;
  if (auto status = Get("/scheduling/posts/" + std::to_string(id) + "/", &post); !status)
    return std::unexpected(*status.error);
  return post;
}

Result<Map<Json>> Client::ScheduleContent(const ScheduleContentRequest& request) {
  Map<Json> answer;
  if (auto status = Post("/scheduling/schedule-content/", toJson(request), &answer); !status)
    return std::unexpected(*status.error);
  return answer;
}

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
  HolidaysResponse answer;
  if (auto status = Get("/scheduling/holidays/?month=" + month, &answer); !status)
    return std::unexpected(*status.error);
  return std::move(answer.Holidays);
}

}  // namespace quorvel::api
