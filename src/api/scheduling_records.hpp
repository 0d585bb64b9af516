#pragma once
// Records of the dashboard and of scheduling: posts, holidays, the dashboard
// summary and the requests that change the schedule.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/json.hpp"
#include "common/record.hpp"
#include "common/time.hpp"

namespace quorvel::api {

// One post on one platform.
struct CalendarPost {
  std::int64_t ID = 0;
  std::string Platform;
  std::string PlatformDisplay;
  std::string Status;
  std::string StatusDisplay;
  std::string Caption;
  std::string Title;
  std::string Description;
  List<std::string> Hashtags;
  std::string MediaURL;
  std::string MediaThumbnail;
  std::string YTThumbnailURL;
  Time ScheduledAt;
  std::optional<Time> PublishedAt;  // null until published
  std::string BatchID;              // shared by the posts one scheduling created
  std::string PostURL;
  std::string ErrorMessage;
  std::string PlatformPublishID;
  std::string PlatformStatus;
  std::optional<std::int64_t> MediaAsset;
  std::optional<std::int64_t> SocialAccount;
  Time CreatedAt;
  Time UpdatedAt;
  static constexpr auto fields() {
    using P = CalendarPost;
    return std::tuple{field("id", &P::ID),
                      field("platform", &P::Platform),
                      field("platform_display", &P::PlatformDisplay),
                      field("status", &P::Status),
                      field("status_display", &P::StatusDisplay),
                      field("caption", &P::Caption),
                      field("title", &P::Title),
                      field("description", &P::Description),
                      field("hashtags", &P::Hashtags),
                      field("media_url", &P::MediaURL),
                      field("media_thumbnail", &P::MediaThumbnail),
                      field("youtube_thumbnail_url", &P::YTThumbnailURL),
                      field("scheduled_at", &P::ScheduledAt),
                      field("published_at", &P::PublishedAt),
                      field("batch_id", &P::BatchID),
                      field("post_url", &P::PostURL),
                      field("error_message", &P::ErrorMessage),
                      field("platform_publish_id", &P::PlatformPublishID),
                      field("platform_status", &P::PlatformStatus),
                      field("media_asset", &P::MediaAsset),
                      field("social_account", &P::SocialAccount),
                      field("created_at", &P::CreatedAt),
                      field("updated_at", &P::UpdatedAt)};
  }
};

// The answer of the calendar and upcoming endpoints.
struct CalendarPostsResponse {
  List<CalendarPost> Posts;
  std::string Month;
  static constexpr auto fields() {
    return std::tuple{field("posts", &CalendarPostsResponse::Posts), field("month", &CalendarPostsResponse::Month)};
  }
};

struct Holiday {
  std::string Date;
  std::string Name;
  std::string CountryCode;
  std::string Type;
  static constexpr auto fields() {
    return std::tuple{field("date", &Holiday::Date), field("name", &Holiday::Name),
                      field("country_code", &Holiday::CountryCode), field("type", &Holiday::Type)};
  }
};

struct HolidaysResponse {
  List<Holiday> Holidays;
  std::string Month;
  static constexpr auto fields() {
    return std::tuple{field("holidays", &HolidaysResponse::Holidays), field("month", &HolidaysResponse::Month)};
  }
};

struct DashboardSummary {
  std::int64_t ScheduledCount = 0;
  std::int64_t PublishedCount = 0;
  std::int64_t MediaCount = 0;
  std::int64_t ConnectedCount = 0;
  double Credits = 0;
  List<CalendarPost> UpcomingPosts;
  List<CalendarPost> RecentPosts;
  static constexpr auto fields() {
    using D = DashboardSummary;
    return std::tuple{field("scheduled_count", &D::ScheduledCount), field("published_count", &D::PublishedCount),
                      field("media_count", &D::MediaCount),         field("connected_count", &D::ConnectedCount),
                      field("credits", &D::Credits),                field("upcoming_posts", &D::UpcomingPosts),
                      field("recent_posts", &D::RecentPosts)};
  }
};

// The settings for one platform of a schedule request.
struct PlatformConfig {
  std::string Caption;
  std::string Hashtags;
  std::string Title;               // left out when empty
  List<std::int64_t> AccountIDs;   // social account ids; left out when absent or empty
  static constexpr auto fields() {
    return std::tuple{field("caption", &PlatformConfig::Caption), field("hashtags", &PlatformConfig::Hashtags),
                      field("title", &PlatformConfig::Title, omitEmpty),
                      field("account_ids", &PlatformConfig::AccountIDs, omitEmpty)};
  }
};

// Also the argument the page passes to ScheduleContent, so reading it and
// writing it again is what decides the body the service receives.
struct ScheduleContentRequest {
  // Optional: left out when absent, while a given 0 is written as 0.
  std::optional<std::int64_t> MediaAssetID;
  Map<PlatformConfig> Platforms;  // keyed by platform id; null when missing
  std::string ScheduledAt;        // the due time as the page gives it; left out when empty
  bool PostNow = false;           // left out when false
  static constexpr auto fields() {
    using S = ScheduleContentRequest;
    return std::tuple{field("media_asset_id", &S::MediaAssetID, omitEmpty), field("platforms", &S::Platforms),
                      field("scheduled_at", &S::ScheduledAt, omitEmpty), field("post_now", &S::PostNow, omitEmpty)};
  }
};

struct RescheduleRequest {
  std::int64_t PostID = 0;
  std::string ScheduledAt;
  static constexpr auto fields() {
    return std::tuple{field("post_id", &RescheduleRequest::PostID),
                      field("scheduled_at", &RescheduleRequest::ScheduledAt)};
  }
};

struct UpdateCaptionRequest {
  std::int64_t PostID = 0;
  std::string Caption;
  std::string Hashtags;
  static constexpr auto fields() {
    return std::tuple{field("post_id", &UpdateCaptionRequest::PostID), field("caption", &UpdateCaptionRequest::Caption),
                      field("hashtags", &UpdateCaptionRequest::Hashtags)};
  }
};

struct DeletePostRequest {
  std::int64_t PostID = 0;
  static constexpr auto fields() { return std::tuple{field("post_id", &DeletePostRequest::PostID)}; }
};

struct CancelBatchRequest {
  std::string BatchID;
  static constexpr auto fields() { return std::tuple{field("batch_id", &CancelBatchRequest::BatchID)}; }
};

}  // namespace quorvel::api
