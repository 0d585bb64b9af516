// Scheduling and dashboard operations as the page sees them: the JSON of
// each call through the operation table.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "support/fake_service.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

using testing::FakeService;

// Runs operations by name against a fake HTTP service, so one call covers reading the arguments,
// sending the request, parsing the answer and building the envelope the page gets. A test
// registers a reply for a method and path, calls an operation, then compares JSON or looks at the
// recorded requests. The members depend on each other in declaration order: the App takes the
// service's URL and the folder's path, and the table is built over the App. SetUp puts tokens and
// a brand straight into the client, so no sign-in comes first.
class AppSchedulingTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  FakeService service;
  App app{AppOptions{service.baseURL(), home.path()}};
  OperationTable operations = makeOperationTable(app);

  void SetUp() override {
    app.client().SetTokens("acc", "ref");
    app.client().SetActiveBrand(3);
  }
  // A refusal by the table itself fails the test here, while a failed service call still comes
  // back as a value with success false. The null Json keeps the test going without reading an
  // empty result.
  Json call(const std::string& name, const Json& args = Json::array()) {
    auto result = operations.call(name, args);
    EXPECT_TRUE(result) << result.error().message;
    return result ? *result : Json();
  }
};

TEST_F(AppSchedulingTest, ResultsAsThePageReceivesThem) {
  struct Case {
    const char* operation;
    Json args;
    std::string method, path;
    int status;
    std::string answer;
    Json result;  // the whole envelope
  };
  // An empty list stays [], but an absent list or an empty body becomes null data. A JSON error
  // gives its detail text as it is; a body that is not JSON gets the prefix "API error: ".
  const Case cases[] = {
      {"GetCalendarPosts", {"2026-03"}, "GET", "/scheduling/posts/", 200, R"({"posts":[],"month":"2026-03"})",
       {{"success", true}, {"data", Json::array()}}},
      {"GetCalendarPosts", {"2026-04"}, "GET", "/scheduling/posts/", 200, R"({"month":"2026-04"})",
       {{"success", true}, {"data", nullptr}}},
      {"GetUpcomingPosts", Json::array(), "GET", "/scheduling/upcoming/", 200, "",
       {{"success", true}, {"data", nullptr}}},
      {"GetHolidays", {"2026-12"}, "GET", "/scheduling/holidays/", 200,
       R"({"holidays":[{"date":"2026-12-25","name":"Christmas Day"}]})",
       {{"success", true},
        {"data", {{{"date", "2026-12-25"}, {"name", "Christmas Day"}, {"country_code", ""}, {"type", ""}}}}}},
      // Changes succeed without any data member.
      {"ReschedulePost", {5, "2026-03-06T10:00:00Z"}, "POST", "/scheduling/reschedule/", 200, R"({"ok":true})",
       {{"success", true}}},
      {"UpdateCaption", {5, "c", "#h"}, "POST", "/scheduling/update-caption/", 200, "", {{"success", true}}},
      {"DeletePost", {5}, "POST", "/scheduling/delete/", 204, "", {{"success", true}}},
      {"CancelBatch", {"b-1"}, "POST", "/scheduling/cancel-batch/", 200, "{}", {{"success", true}}},
      // Failures carry the service's text and nothing else.
      {"DeletePost", {6}, "POST", "/scheduling/delete/", 404, R"({"detail":"Post not found"})",
       {{"success", false}, {"error", "Post not found"}}},
      {"GetDashboard", Json::array(), "GET", "/dashboard/", 500, "upstream down",
       {{"success", false}, {"error", "API error: upstream down"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    // Rows can share a path, as the two DeletePost rows do, so a new reply must replace the one
    // before it.
    service.reply(c.method, c.path, c.status, c.answer);
    EXPECT_EQ(call(c.operation, c.args), c.result);
  }
}

TEST_F(AppSchedulingTest, PostDetailKeepsNullMembers) {
  service.reply("GET", "/scheduling/posts/9/", 200, Json{{"id", 9}, {"scheduled_at", "2026-03-05T09:30:00+01:00"}});
  const Json data = call("GetPostDetail", {9})["data"];
  EXPECT_EQ(data["scheduled_at"], "2026-03-05T09:30:00+01:00");
  // at() throws for a missing key, so this tells a member written as null from one left out.
  for (const char* key : {"published_at", "media_asset", "social_account", "hashtags"})
    EXPECT_TRUE(data.at(key).is_null()) << key;
}

TEST_F(AppSchedulingTest, ScheduleContentSendsWhatTheRecordWrites) {
  service.reply("POST", "/scheduling/schedule-content/", 201, std::string(R"({"success":true,"batch_id":"b-2"})"));
  // Each pair is the page's argument and the body expected on the wire. An asset id of 0 is sent
  // when given, and empty caption and hashtags are kept, but an empty title and an empty account
  // list are dropped.
  const std::pair<Json, Json> cases[] = {
      {{{"media_asset_id", 0}, {"platforms", {{"instagram", {{"caption", "c"}, {"hashtags", "#h"}}}}}, {"post_now", true}},
       {{"media_asset_id", 0}, {"platforms", {{"instagram", {{"caption", "c"}, {"hashtags", "#h"}}}}}, {"post_now", true}}},
      {{{"platforms", {{"x", {{"caption", ""}, {"hashtags", ""}, {"title", ""}, {"account_ids", Json::array()}}}}},
        {"scheduled_at", "2026-03-05T09:30"}},
       {{"platforms", {{"x", {{"caption", ""}, {"hashtags", ""}}}}}, {"scheduled_at", "2026-03-05T09:30"}}},
  };
  for (const auto& [page, wire] : cases) {
    // Clearing drops the recorded requests but keeps the replies, so at(0) below is this pair's
    // own request.
    service.clear();
    const Json result = call("ScheduleContent", Json::array({page}));
    EXPECT_EQ(result, Json({{"success", true}, {"data", {{"batch_id", "b-2"}, {"success", true}}}}));
    EXPECT_EQ(service.requestsTo("/scheduling/schedule-content/").at(0).json().dump(), wire.dump());
  }

  // A member of the wrong type is refused before anything is sent.
  service.clear();
  // The argument is an object, so the table lets it through. The refusal comes from reading its
  // members and arrives as an ordinary envelope.
  const Json refused = call("ScheduleContent", Json::array({{{"media_asset_id", "12"}}}));
  EXPECT_EQ(refused["success"], false);
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("invalid schedule request: ")) << refused.dump();
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace quorvel::app
