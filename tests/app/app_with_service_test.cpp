// One full pass of the App against the real local content service: sign in,
// switch brand, list, schedule, upload and generate, as the page would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "app/app.hpp"
#include "operation_call.hpp"
#include "support/local_service.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

// Drives one App through a long session in which later steps use what earlier ones left: sign-in
// supplies the tokens, the upload's id goes into the schedule request, and the saved token file
// lets a second App start signed in. Moving a step can therefore break those after it. ASSERT
// guards what later steps need, while EXPECT lets the pass go on. The password is a constant
// because the service's command line and the login must agree on it.
constexpr const char* kFullPassPassword = "full-pass-password";

// Gives the month in UTC as the calendar operations take it, such as "2026-03".
std::string thisMonth() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m", std::gmtime(&now));
  return buf;
}

// An hour ahead keeps the scheduled posts in the upcoming list while the test runs. The time is
// UTC, which the literal Z states, as in 2026-03-05T09:30:00Z.
std::string inOneHour() {
  const std::time_t later = std::time(nullptr) + 3600;
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&later));
  return buf;
}

// A 1x1 PNG.
void writePng(const std::string& path) {
  static const unsigned char png[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
      0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
      0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // Binary mode keeps the line-end bytes in the data as they are. The temporary stream closes at
  // the end of the statement, so the file is complete before the upload opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
}

TEST(AppWithService, FullPass) {
  // Declared before the service and the Apps, so both folders outlast them and are removed last.
  testing::TempDir data, home;
  testing::LocalService service(data.path(), {"--demo-password", kFullPassPassword, "--publish-interval-ms", "200"});
  ASSERT_FALSE(service.baseURL().empty()) << "the service did not start";
  App app(AppOptions{service.baseURL(), home.path()});
  app.startup({});
  ASSERT_FALSE(app.IsAuthenticated());
  auto call = [&](std::string_view name, const Json& args = Json::array()) {
    return testing::callOperation(app, name, args);
  };

  // Sign in.
  APIResult login = app.Login("demo@quorvel.test", kFullPassPassword);
  ASSERT_TRUE(login.Success) << login.Error;
  const Json brands = (*login.Data)["brands"];
  // Two brands are needed so that the switch below leads to a brand other than the one sign-in
  // chose.
  ASSERT_GE(brands.size(), 2u);
  EXPECT_EQ(app.GetActiveBrandID(), brands[0]["id"].get<std::int64_t>());
  EXPECT_EQ(app.GetCurrentUser()["email"], "demo@quorvel.test");

  // Switch brand; brand-scoped lists follow it.
  const auto second = brands[1]["id"].get<std::int64_t>();
  ASSERT_TRUE(app.SwitchBrand(second).Success);
  EXPECT_EQ(app.GetActiveBrandID(), second);
  APIResult dashboard = call("GetDashboard");
  ASSERT_TRUE(dashboard.Success) << dashboard.Error;
  APIResult posts = call("GetCalendarPosts", Json::array({thisMonth()}));
  ASSERT_TRUE(posts.Success) << posts.Error;
  APIResult holidays = call("GetHolidays", Json::array({thisMonth()}));
  ASSERT_TRUE(holidays.Success) << holidays.Error;
  APIResult folders = call("GetMediaFolders");
  ASSERT_TRUE(folders.Success) << folders.Error;
  APIResult assets = call("GetMediaAssets", Json::array({1, -1, ""}));
  ASSERT_TRUE(assets.Success) << assets.Error;

  // Upload a picture and schedule a post with it.
  const std::string picture = home.file("launch.png");
  writePng(picture);
  APIResult upload = app.UploadLocalFile(picture);
  ASSERT_TRUE(upload.Success) << upload.Error;
  // Data is optional, so it is checked before the lines below read through it.
  ASSERT_TRUE(upload.Data && upload.Data->is_object());
  EXPECT_EQ((*upload.Data)["type"], "image");
  const auto assetID = (*upload.Data)["id"].get<std::int64_t>();

  const Json request = {{"media_asset_id", assetID},
                        {"platforms",
                         {{"instagram", {{"caption", "Launch day"}, {"hashtags", "#launch"}}},
                          {"youtube", {{"caption", "Launch day"}, {"hashtags", "#launch"}, {"title", "Launch"}}}}},
                        {"scheduled_at", inOneHour()}};
  APIResult scheduled = call("ScheduleContent", Json::array({request}));
  ASSERT_TRUE(scheduled.Success) << scheduled.Error;
  APIResult upcoming = call("GetUpcomingPosts");
  ASSERT_TRUE(upcoming.Success) << upcoming.Error;
  int launchPosts = 0;
  // The comparison adds 1 for a match and 0 otherwise, so other upcoming posts do not disturb the
  // count.
  for (const auto& post : *upcoming.Data) launchPosts += post["caption"] == "Launch day";
  // One request naming two platforms, instagram and youtube, becomes two posts.
  EXPECT_EQ(launchPosts, 2);

  // Generate captions.
  APIResult generated = call("GeneratePost", Json::array({"Our autumn blend is back", Json::array({"instagram"}), "casual"}));
  ASSERT_TRUE(generated.Success) << generated.Error;
  // Only the presence of content is checked, not its wording.
  EXPECT_FALSE((*generated.Data)["content"].is_null());

  // Account views.
  EXPECT_TRUE(call("GetCreditUsage").Success);
  EXPECT_TRUE(call("GetSubscriptionStatus").Success);
  EXPECT_TRUE(call("GetConnectedAccounts").Success);
  EXPECT_TRUE(call("GetNotifications").Success);

  // The newest notification seen is kept by the program, per user; the
  // service's unread count is not touched by it.
  auto unread = [&] {
    APIResult count = call("GetUnreadNotificationCount");
    EXPECT_TRUE(count.Success) << count.Error;
    // A missing count gives -1, which the check for more than 0 below turns into a failure.
    return count.Data ? count.Data->value("unread_count", std::int64_t{-1}) : -1;
  };
  const std::int64_t unreadBefore = unread();
  ASSERT_GT(unreadBefore, 0) << "the demo user starts with unread notifications";
  APIResult notes = call("GetNotifications");
  ASSERT_TRUE(notes.Success && notes.Data && !notes.Data->empty()) << notes.Error;
  std::int64_t newest = 0;
  // Taking the largest id makes the result independent of the list's order.
  for (const auto& note : *notes.Data) newest = std::max(newest, note["id"].get<std::int64_t>());
  // Before anything is stored the answer is 0.
  EXPECT_EQ(app.GetLastSeenNotification().Data, Json(0));
  ASSERT_TRUE(app.SetLastSeenNotification(newest).Success);
  EXPECT_EQ(app.GetLastSeenNotification().Data, Json(newest));
  EXPECT_EQ(unread(), unreadBefore);

  // A new start restores the session from the token file, with its brand.
  App restarted(AppOptions{service.baseURL(), home.path()});
  restarted.startup({});
  EXPECT_TRUE(restarted.IsAuthenticated());
  // A fresh sign-in would have picked the first brand; getting the second shows that it came from
  // the file.
  EXPECT_EQ(restarted.GetActiveBrandID(), second);
  EXPECT_EQ(restarted.GetLastSeenNotification().Data, Json(newest));

  // Signing out revokes the tokens at the service.
  const auto [access, refresh] = app.client().GetTokens();
  app.Logout();
  EXPECT_FALSE(app.IsAuthenticated());
  // Puts the old access token back with no refresh token, so the client has nothing to renew with.
  // The call below then fails only if the service itself refuses the old token.
  app.client().SetTokens(access, "");
  EXPECT_FALSE(call("GetDashboard").Success);
}

}  // namespace
}  // namespace quorvel::app
