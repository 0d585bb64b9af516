// Dashboard and scheduling endpoints against the fake service.
#include <gtest/gtest.h>

#include <functional>

#include "api/client.hpp"
#include "signed_in_client.hpp"

namespace quorvel::api {
namespace {

using testing::FakeService;

// The tests below rely on the base fixture having signed in with the access token "acc" and
// selected brand 7.
class SchedulingTest : public SignedInClient {};

// A post with every member set, in the order the record writes them.
const Json kFullPost = Json::parse(R"({
  "id": 41, "platform": "youtube", "platform_display": "YouTube", "status": "scheduled",
  "status_display": "Scheduled", "caption": "Launch", "title": "Launch day", "description": "d",
  "hashtags": ["#a", "#b"], "media_url": "https://cdn/x.mp4", "media_thumbnail": "https://cdn/x.jpg",
  "youtube_thumbnail_url": "https://cdn/yt.jpg", "scheduled_at": "2026-03-05T09:30:00+01:00",
  "published_at": "2026-03-05T08:30:01.5Z", "batch_id": "b-1", "post_url": "https://yt/1",
  "error_message": "", "platform_publish_id": "p1", "platform_status": "ok", "media_asset": 0,
  "social_account": 12, "created_at": "2026-03-01T00:00:00Z", "updated_at": "2026-03-02T00:00:00-05:00"
})");

TEST_F(SchedulingTest, RequestsGoWhereTheyShould) {
  struct Case {
    const char* name;
    // Hides the differing result types so that one loop can run the whole table; only success or
    // failure is kept.
    std::function<bool(Client&)> call;
    std::string method;
    std::string target;  // below the base URL, query included
    Json body;           // null: no body
  };
  // Deleting a post and cancelling a batch are POSTs with the id in the body, not DELETEs on a
  // path. The new due time travels as the text given, offset included, and empty hashtags are
  // still sent, so the service sees "" and not a missing member.
  const Case cases[] = {
      {"dashboard", [](Client& c) { return c.GetDashboard().has_value(); }, "GET", "/dashboard/", nullptr},
      {"calendar", [](Client& c) { return c.GetCalendarPosts("2026-03").has_value(); }, "GET",
       "/scheduling/posts/?month=2026-03", nullptr},
      {"upcoming", [](Client& c) { return c.GetUpcomingPosts().has_value(); }, "GET", "/scheduling/upcoming/",
       nullptr},
      {"detail", [](Client& c) { return c.GetPostDetail(41).has_value(); }, "GET", "/scheduling/posts/41/", nullptr},
      {"holidays", [](Client& c) { return c.GetHolidays("2025-12").has_value(); }, "GET",
       "/scheduling/holidays/?month=2025-12", nullptr},
      {"reschedule", [](Client& c) { return c.ReschedulePost(41, "2026-03-06T10:00:00+01:00").has_value(); }, "POST",
       "/scheduling/reschedule/", {{"post_id", 41}, {"scheduled_at", "2026-03-06T10:00:00+01:00"}}},
      {"caption", [](Client& c) { return c.UpdateCaption(41, "New", "").has_value(); }, "POST",
       "/scheduling/update-caption/", {{"post_id", 41}, {"caption", "New"}, {"hashtags", ""}}},
      {"delete", [](Client& c) { return c.DeletePost(41).has_value(); }, "POST", "/scheduling/delete/",
       {{"post_id", 41}}},
      {"cancel", [](Client& c) { return c.CancelBatch("b-1").has_value(); }, "POST", "/scheduling/cancel-batch/",
       {{"batch_id", "b-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous row's request, so the check for exactly one request also catches a call
    // that sends more than it should.
    service.clear();
    // "{}" is enough for these calls because missing members are allowed in their answers. The
    // query is cut off since replies are keyed by path; a target without '?' is kept whole, as
    // find then gives npos.
    service.reply(c.method, c.target.substr(0, c.target.find('?')), 200, std::string("{}"));
    ASSERT_TRUE(c.call(client));
    auto sent = service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(sent[0].target, "/api/v1" + c.target);
    // The session headers are checked for each row, so an endpoint that skipped them would be
    // caught here.
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer acc");
    EXPECT_EQ(sent[0].header("X-Brand-Id"), "7");
    if (c.body.is_null()) EXPECT_EQ(sent[0].body, "");
    else EXPECT_EQ(sent[0].json(), c.body);
  }
}

// The page's object is read into the request record and written again, so
// the record's rules decide what the service receives.
TEST_F(SchedulingTest, ScheduleRequestKeepsItsWrittenRules) {
  // Pairs of what the page hands over and what must reach the service. An empty title, an empty
  // account list, an empty due time and a false post_now are left out, but caption and hashtags
  // are sent even when empty. Unknown members are dropped, and a null media_asset_id is treated
  // like a missing one. In the second row youtube comes first on the page, yet tiktok is written
  // first.
  const std::pair<const char*, const char*> cases[] = {
      // A given media_asset_id of 0 is sent; posting now has no due time.
      {R"({"media_asset_id":0,"platforms":{"instagram":{"caption":"c","hashtags":"#h","title":"","account_ids":[]}},
           "scheduled_at":"","post_now":true})",
       R"({"media_asset_id":0,"platforms":{"instagram":{"caption":"c","hashtags":"#h"}},"post_now":true})"},
      // No media_asset_id member, a due time, no post_now; platforms in key order.
      {R"({"platforms":{"youtube":{"caption":"c","hashtags":"","title":"T","account_ids":[4,5]},
                        "tiktok":{"caption":"","hashtags":""}},
           "scheduled_at":"2026-03-05T09:30:00+01:00","post_now":false,"unknown":1})",
       R"({"platforms":{"tiktok":{"caption":"","hashtags":""},
                        "youtube":{"caption":"c","hashtags":"","title":"T","account_ids":[4,5]}},
           "scheduled_at":"2026-03-05T09:30:00+01:00"})"},
      // Missing platforms are written as null, never left out.
      {R"({"media_asset_id":12})", R"({"media_asset_id":12,"platforms":null})"},
      {R"({"media_asset_id":null,"platforms":null})", R"({"platforms":null})"},
  };
  service.reply("POST", "/scheduling/schedule-content/", 201, std::string("{}"));
  for (const auto& [page, wire] : cases) {
    SCOPED_TRACE(page);
    service.clear();
    // Goes through the record on purpose: sending the page's JSON straight on would let unknown
    // members and empty values through to the service.
    auto request = fromJson<ScheduleContentRequest>(Json::parse(page));
    ASSERT_TRUE(request) << request.error().message;
    ASSERT_TRUE(client.ScheduleContent(*request));
    auto sent = service.requestsTo("/scheduling/schedule-content/");
    ASSERT_EQ(sent.size(), 1u);
    // Both sides are parsed and dumped again, so the spacing in the table does not matter while
    // the order of members does.
    EXPECT_EQ(sent[0].json().dump(), Json::parse(wire).dump());  // order included
  }
}

TEST_F(SchedulingTest, ScheduleAnswerIsPassedOnAsAnObject) {
  service.reply("POST", "/scheduling/schedule-content/", 200,
                std::string(R"({"success":true,"posts":[{"id":1}],"batch_id":"b-9"})"));
  // A request with nothing set is enough, as only the handling of the answer is tested here.
  auto answer = client.ScheduleContent({});
  ASSERT_TRUE(answer) << answer.error().message;
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(toJson(*answer), Json::parse(R"({"batch_id":"b-9","posts":[{"id":1}],"success":true})"));

  service.reply("POST", "/scheduling/schedule-content/", 200, std::string(""));
  // An empty body leaves the answer without a value, and that is written as null, not as an empty
  // object.
  EXPECT_EQ(toJson(*client.ScheduleContent({})), nullptr);

  // A 200 with valid JSON still fails if the top level is an array, because callers are promised
  // an object or nothing.
  service.reply("POST", "/scheduling/schedule-content/", 200, std::string(R"([{"id":1}])"));
  auto array = client.ScheduleContent({});
  ASSERT_FALSE(array);
  EXPECT_TRUE(array.error().message.starts_with("failed to parse response: ")) << array.error().message;
}

TEST_F(SchedulingTest, PostsDecodeAndWriteBackUnchanged) {
  // Mixes members given as null with members left out, such as updated_at and media_asset, since
  // both forms must decode without an error.
  const Json sparse = {{"id", 2}, {"scheduled_at", nullptr}, {"published_at", nullptr}, {"social_account", nullptr}};
  service.reply("GET", "/scheduling/posts/", 200, Json{{"posts", {kFullPost, sparse}}, {"month", "2026-03"}});
  auto posts = client.GetCalendarPosts("2026-03");
  ASSERT_TRUE(posts) << posts.error().message;
  ASSERT_TRUE(posts->has_value());
  ASSERT_EQ((*posts)->size(), 2u);
  // Comparing dumps checks the member order and the exact text of times too: the +01:00 and -05:00
  // offsets and the fraction in "01.5Z" have to survive, as does a media_asset of 0, which is not
  // the same as null.
  EXPECT_EQ(toJson((**posts)[0]).dump(), kFullPost.dump());

  // Absent or null optional members stay null; a null time is the zero time.
  const Json written = toJson((**posts)[1]);
  // scheduled_at was null and updated_at was missing, and both give the zero time. published_at
  // was null as well but stays null, because it is an optional member.
  EXPECT_EQ(written["scheduled_at"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(written["updated_at"], "0001-01-01T00:00:00Z");
  for (const char* key : {"published_at", "media_asset", "social_account", "hashtags"})
    EXPECT_TRUE(written.at(key).is_null()) << key;
}

TEST_F(SchedulingTest, MalformedAnswersFailTheCall) {
  // An empty string is not treated like null: a null time decodes to the zero time, but "" fails.
  // The second time has a space where RFC 3339 wants a T, and no offset. One bad post fails the
  // whole list, so no partial result is returned.
  const std::pair<const char*, std::string> cases[] = {
      {"empty time", R"({"posts":[{"id":1,"scheduled_at":""}]})"},
      {"not RFC 3339", R"({"posts":[{"id":1,"created_at":"2026-03-05 09:30"}]})"},
      {"fractional id", R"({"posts":[{"id":1.5}]})"},
      {"array answer", R"([{"id":1}])"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    service.reply("GET", "/scheduling/upcoming/", 200, body);
    auto posts = client.GetUpcomingPosts();
    ASSERT_FALSE(posts);
    EXPECT_TRUE(posts.error().message.starts_with("failed to parse response: ")) << posts.error().message;
  }
  // Holidays arrive inside an object, so a bare array is refused here, although the media folder
  // list requires one.
  service.reply("GET", "/scheduling/holidays/", 200, std::string("[]"));
  EXPECT_FALSE(client.GetHolidays("2026-03"));
}

TEST_F(SchedulingTest, EmptyBodiesGiveEmptyValues) {
  // The same empty 200 goes to three endpoints to show that none of them takes a missing body for
  // a decode error.
  for (const char* path : {"/dashboard/", "/scheduling/posts/", "/scheduling/holidays/"})
    service.reply("GET", path, 200, std::string());
  auto posts = client.GetCalendarPosts("2026-03");
  ASSERT_TRUE(posts);
  EXPECT_FALSE(posts->has_value());  // no list, not an empty one
  auto holidays = client.GetHolidays("2026-03");
  ASSERT_TRUE(holidays);
  EXPECT_FALSE(holidays->has_value());
  auto dashboard = client.GetDashboard();
  ASSERT_TRUE(dashboard);
  // The dashboard is a plain record and not an optional one, so with no body its numbers are zero.
  // Its two lists can be absent and are written as null, not as [].
  EXPECT_EQ(toJson(*dashboard), Json::parse(R"({"scheduled_count":0,"published_count":0,"media_count":0,
      "connected_count":0,"credits":0.0,"upcoming_posts":null,"recent_posts":null})"));
}

TEST_F(SchedulingTest, DashboardAndHolidaysDecode) {
  // The upcoming post has only an id, which is enough to decode. recent_posts is sent as [], which
  // must stay distinct from a list that was not sent.
  service.reply("GET", "/dashboard/", 200, Json::parse(R"({"scheduled_count":3,"published_count":9,
      "media_count":14,"connected_count":2,"credits":12.5,"upcoming_posts":[{"id":41}],"recent_posts":[]})"));
  auto dashboard = client.GetDashboard();
  ASSERT_TRUE(dashboard) << dashboard.error().message;
  EXPECT_EQ(dashboard->ScheduledCount, 3);
  // 12.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(dashboard->Credits, 12.5);
  ASSERT_TRUE(dashboard->UpcomingPosts.has_value());
  EXPECT_EQ(dashboard->UpcomingPosts->at(0).ID, 41);
  ASSERT_TRUE(dashboard->RecentPosts.has_value());
  EXPECT_TRUE(dashboard->RecentPosts->empty());

  const Json holiday = {{"date", "2026-12-25"}, {"name", "Christmas Day"}, {"country_code", "GB"}, {"type", "public"}};
  // Callers get only the list; the month that the service repeats beside it is dropped.
  service.reply("GET", "/scheduling/holidays/", 200, Json{{"holidays", {holiday}}, {"month", "2026-12"}});
  auto holidays = client.GetHolidays("2026-12");
  ASSERT_TRUE(holidays);
  EXPECT_EQ(toJson(*holidays), Json::array({holiday}));
}

TEST_F(SchedulingTest, ServiceErrorsPassThrough) {
  // A 404 does not touch the session: no refresh is tried, and the service's `detail` becomes the
  // error text without a prefix.
  service.reply("POST", "/scheduling/cancel-batch/", 404, Json{{"detail", "Batch not found"}});
  auto cancelled = client.CancelBatch("nope");
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "Batch not found");
}

}  // namespace
}  // namespace quorvel::api
