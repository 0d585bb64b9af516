// Account, credits, text generation and notifications as the page sees them,
// and the two service pages opened in the browser.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "support/fake_service.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;

// Drives the account, notification, text generation and browser operations by name through the
// operation table and compares the JSON envelope the page would get. A test scripts replies on the
// fake service, then goes through call(), which dispatches into the App and from there to the
// service. Session, signed-in user and home directory are separate pieces of state: the fixture
// sets only the first, and the last-seen test adds the others by logging in and by starting a
// second App on the same home.
class AppAccountTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  FakeService service;
  App app{AppOptions{service.baseURL(), home.path()}};
  // Members are built in declaration order: the App needs the service's URL and the home path, and
  // the table needs the App, so this order must stay.
  OperationTable operations = makeOperationTable(app);

  // Sets tokens without a login, so there is a session but no known user. The last-seen test
  // relies on that for its first two checks.
  void SetUp() override { app.client().SetTokens("acc", "ref"); }
  // An envelope with "success" false is still a normal return here; only a call the table itself
  // refuses counts as a test failure. That check matters because the null returned then is also
  // the right answer of the page-opening operations.
  Json call(const std::string& name, const Json& args = Json::array()) {
    auto result = operations.call(name, args);
    EXPECT_TRUE(result) << result.error().message;
    return result ? *result : Json();
  }
};

TEST_F(AppAccountTest, ResultsAsThePageReceivesThem) {
  struct Case {
    const char* name;
    const char* operation;
    std::string path;
    std::string answer;
    Json result;
  };
  // An empty list and an empty body both become null data. In the flattened row the group's
  // "instagram" replaces the account's own "facebook", and members the service left out appear as
  // "" or false.
  const Case cases[] = {
      {"no connected accounts", "GetConnectedAccounts", "/social/connected-accounts/", "[]",
       {{"success", true}, {"data", nullptr}}},
      {"accounts flattened", "GetConnectedAccounts", "/social/connected-accounts/",
       R"([{"platform":"instagram","accounts":[{"id":1,"platform":"facebook","is_connected":true}]}])",
       {{"success", true},
        {"data",
         {{{"id", 1}, {"platform", "instagram"}, {"platform_name", ""}, {"account_name", ""}, {"account_id", ""},
           {"profile_image", ""}, {"is_default", false}, {"is_connected", true}, {"is_token_expired", false}}}}}},
      {"notifications", "GetNotifications", "/notifications/",
       R"([{"id":3,"title":"Posted","message":"m","type":"success","is_read":false,
            "created_at":"2026-03-05T09:30:00.25+01:00"}])",
       {{"success", true},
        {"data",
         {{{"id", 3}, {"title", "Posted"}, {"message", "m"}, {"type", "success"}, {"is_read", false},
           {"created_at", "2026-03-05T09:30:00.25+01:00"}}}}}},
      {"no notifications", "GetNotifications", "/notifications/", "", {{"success", true}, {"data", nullptr}}},
      {"unread count", "GetUnreadNotificationCount", "/notifications/unread-count/", R"({"count":4})",
       {{"success", true}, {"data", {{"count", 4}}}}},
      {"any integer members", "GetUnreadNotificationCount", "/notifications/unread-count/",
       R"({"unread":2,"total":9})", {{"success", true}, {"data", {{"total", 9}, {"unread", 2}}}}},
      {"subscription", "GetSubscriptionStatus", "/subscription/status/", R"({"tier":"Pro","is_active":true})",
       {{"success", true},
        {"data",
         {{"tier", "Pro"}, {"tier_slug", ""}, {"is_active", true}, {"current_period_end", ""}, {"cancel_at", ""}}}}},
      {"credits refused", "GetCreditUsage", "/credits/usage/", "", {}},  // answered 403 below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null result marks the refused row: its answer column is not used, and the 403's "detail"
    // text has to become the envelope's error.
    if (c.result.is_null()) {
      service.reply("GET", c.path, 403, Json{{"detail", "Upgrade required"}});
      EXPECT_EQ(call(c.operation), Json({{"success", false}, {"error", "Upgrade required"}}));
      continue;
    }
    // Rows share paths, so each sets its reply just before its call and counts on the later reply
    // replacing the earlier one.
    service.reply("GET", c.path, 200, c.answer);
    EXPECT_EQ(call(c.operation), c.result);
  }
}

// Each answer is a 200 with valid JSON, so only the check of its shape can fail: an object for a
// list, a date that is none, a count as text or as a fraction.
TEST_F(AppAccountTest, AnswersOfTheWrongShapeFail) {
  const std::pair<std::string, std::string> cases[] = {
      {"/notifications/", R"({"results":[]})"},
      {"/notifications/", R"([{"id":1,"created_at":"yesterday"}])"},
      {"/notifications/unread-count/", R"({"count":"4"})"},
      {"/notifications/unread-count/", R"({"count":1.5})"},
      {"/social/connected-accounts/", R"({"platform":"instagram"})"},
  };
  for (const auto& [path, answer] : cases) {
    SCOPED_TRACE(answer);
    service.reply("GET", path, 200, answer);
    // A path other than the first two falls through to the unread count, so a row for another
    // endpoint needs its own branch here.
    const Json result = call(path == "/notifications/"               ? "GetNotifications"
                             : path == "/social/connected-accounts/" ? "GetConnectedAccounts"
                                                                     : "GetUnreadNotificationCount");
    EXPECT_EQ(result["success"], false);
    EXPECT_TRUE(result.value("error", "").starts_with("failed to parse response: ")) << result.dump();
  }
}

TEST_F(AppAccountTest, GeneratePostPassesPlatformsAndTheAnswer) {
  // The answer's own "success" is false on purpose: it must arrive untouched inside data, while
  // the envelope says true because the request went through.
  const Json answer = Json::parse(
      R"({"success":false,"content":{"instagram":"Sun's out"},"credits_used":2.0,"credits_remaining":40.5})");
  service.reply("POST", "/ai/generate-post/", 200, answer);
  // Null must go out as null and an empty list as an empty list; neither may be turned into the
  // other or dropped from the body.
  const std::pair<Json, Json> cases[] = {
      {nullptr, nullptr}, {Json::array(), Json::array()}, {{"instagram"}, {"instagram"}}};
  for (const auto& [platforms, wire] : cases) {
    SCOPED_TRACE(platforms.dump());
    // Forgets the earlier requests so that at(0) is this pass's own. The reply set before the loop
    // has to survive this.
    service.clear();
    EXPECT_EQ(call("GeneratePost", Json::array({"Summer sale", platforms, "playful"})),
              Json({{"success", true}, {"data", answer}}));
    EXPECT_EQ(service.requests().at(0).json(),
              Json({{"prompt", "Summer sale"}, {"tone", "playful"}, {"platforms", wire}}));
  }
}

// The shell or a test may give the App an opener of its own. Whether it
// managed is not the page's concern: the page waits for nothing.
TEST_F(AppAccountTest, ServicePagesGoThroughTheGivenOpener) {
  std::vector<std::string> urls;
  app.setURLOpener([&](const std::string& url) -> Result<void> {
    urls.push_back(url);
    return fail("no browser here");
  });
  EXPECT_EQ(call("OpenConnectAccountsPage"), nullptr);
  EXPECT_EQ(call("OpenUpgradePage"), nullptr);
  // The pages sit directly under host and port, not under the API path the App's requests use.
  const std::string origin = "http://127.0.0.1:" + std::to_string(service.port());
  EXPECT_EQ(urls, (std::vector<std::string>{origin + "/social/", origin + "/subscription/"}));
}

// The real opener, with a stand-in browser named by $BROWSER that writes
// down the URL it was handed.
TEST_F(AppAccountTest, ServicePagesOpenOnTheWebOrigin) {
  // These variables tell an opener which desktop is running; with one set, it could start that
  // desktop's browser instead of the one in $BROWSER.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                           "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DE"})
    ::unsetenv(name);
  testing::TempDir dir;
  const fs::path opened = fs::path(dir.path()) / "opened";
  const fs::path browser = fs::path(dir.path()) / "browser";
  // Appends one line per run, so the second check sees both URLs in the order they were opened.
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  // Without the execute permission the script could not be started as a browser.
  fs::permissions(browser, fs::perms::owner_all);
  ::setenv("BROWSER", browser.c_str(), 1);

  // The browser is a process of its own and the call does not wait for it, so this polls: 100
  // tries of 50 ms, about five seconds at most. On a timeout it returns the lines found so far,
  // and the caller's comparison fails showing them.
  auto linesOpened = [&](std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100 && lines.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(opened);
      // The file is read from its start on each try; without this the lines would pile up and
      // reach the count too early.
      lines.clear();
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  };
  const std::string origin = "http://127.0.0.1:" + std::to_string(service.port());
  EXPECT_EQ(call("OpenConnectAccountsPage"), nullptr);
  // Waiting here before the second call fixes the order in the file, since two browsers running at
  // once could write in either order.
  EXPECT_EQ(linesOpened(1), std::vector<std::string>{origin + "/social/"});
  EXPECT_EQ(call("OpenUpgradePage"), nullptr);
  EXPECT_EQ(linesOpened(2), (std::vector<std::string>{origin + "/social/", origin + "/subscription/"}));
  ::unsetenv("BROWSER");
}

// The newest notification seen is the program's own record, per user.
TEST_F(AppAccountTest, LastSeenNotificationIsKeptPerSignedInUser) {
  EXPECT_EQ(call("GetLastSeenNotification"), Json({{"success", true}, {"data", 0}})) << "nobody signed in";
  // Without a user, reading gives 0 but writing is an error, as there is nobody to keep the mark
  // for.
  EXPECT_EQ(call("SetLastSeenNotification", {5}), Json({{"success", false}, {"error", "no user is signed in"}}));

  // Scripts the login, account and brand replies, then logs in; the id from "/auth/me/" decides
  // whose mark is used. ASSERT_TRUE leaves only the lambda, so after a failed login the test still
  // runs on.
  auto signInAs = [&](App& app, int user) {
    service.reply("POST", "/auth/login/", 200, Json{{"tokens", {{"access", "a"}, {"refresh", "r"}}}});
    service.reply("GET", "/auth/me/", 200, Json{{"id", user}, {"email", "u@example.com"}});
    service.reply("GET", "/brands/", 200, Json::array());
    ASSERT_TRUE(app.Login("u@example.com", "pw").Success);
  };
  signInAs(app, 7);
  // The mark only moves forward: after 30, setting 20 reports success but 30 stays, and 31 then
  // replaces it.
  const struct {
    std::int64_t set;
    std::int64_t seen;
  } steps[] = {{30, 30}, {20, 30}, {31, 31}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.set);
    EXPECT_EQ(call("SetLastSeenNotification", {step.set}), Json({{"success", true}}));
    EXPECT_EQ(call("GetLastSeenNotification"), Json({{"success", true}, {"data", step.seen}}));
  }
  // A refused id must leave the mark alone: user 7 still finds 31 at the end.
  EXPECT_EQ(call("SetLastSeenNotification", {-1}),
            Json({{"success", false}, {"error", "invalid notification id: -1"}}));

  // Another user on the same computer starts with nothing seen; the first
  // user's mark is still there afterwards.
  App other(AppOptions{service.baseURL(), home.path()});
  signInAs(other, 8);
  // Called on the object directly, because the operation table is bound to the fixture's App and
  // would answer for user 7.
  EXPECT_EQ(toJson(other.GetLastSeenNotification()), Json({{"success", true}, {"data", 0}}));
  app.Logout();
  EXPECT_EQ(call("GetLastSeenNotification"), Json({{"success", true}, {"data", 0}})) << "signed out";
  signInAs(app, 7);
  EXPECT_EQ(call("GetLastSeenNotification"), Json({{"success", true}, {"data", 31}}));
}

}  // namespace
}  // namespace quorvel::app
