/*
 * Follows a session from sign-in to sign-out, checking what the App holds in memory, what it saves
 * to the token file and which events it sends. Tests call the App directly while a fake service
 * answers, and they swap single replies to steer it into refusals and refreshes. The file is read
 * back through a separate store over the same home folder, and because it outlives an App, a test
 * can plant tokens, create a new App with start() and let startup restore them. The last tests
 * need no service: they check how the operation table refuses bad calls and how parseCall limits
 * nesting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "support/fake_service.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;

const Json kUser = {{"id", 7}, {"email", "ana@example.com"}, {"first_name", "Ana"}, {"last_name", "Lee"}};
// Sign-in picks the first brand, 11, so a test that ends with 12 must have got it from the file or
// from a switch.
const Json kBrands = Json::array({{{"id", 11}, {"name", "North"}}, {{"id", 12}, {"name", "South"}}});

// Records the events the App sends.
struct EventLog {
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> events;
  // The callback captures this, so the log has to stay at its address while the App can still send
  // events.
  explicit EventLog(App& app) {
    app.events().attach([this](std::string_view name, const Json& items) {
      std::lock_guard lock(mu);
      events.emplace_back(std::string(name), items);
    });
  }
  // Returns a copy made under the lock, so callers can look through it while further events
  // arrive.
  std::vector<std::pair<std::string, Json>> all() {
    std::lock_guard lock(mu);
    return events;
  }
};

class AppSessionTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  FakeService service;
  std::unique_ptr<App> app;
  std::unique_ptr<EventLog> log;

  // These replies make a plain sign-in succeed; a test replaces just the ones it wants to behave
  // differently. An empty body is enough for the brand switch and the logout.
  void SetUp() override {
    service.reply("GET", "/auth/me/", 200, kUser);
    service.reply("GET", "/brands/", 200, kBrands);
    service.reply("POST", "/auth/login/", 200, Json{{"tokens", {{"access", "a1"}, {"refresh", "r1"}}}});
    service.reply("POST", "/brands/switch/", 200, std::string());
    service.reply("POST", "/auth/logout/", 200, std::string());
    start();
  }

  // Called again, this acts as a restart over the same home folder, with an empty log. The App is
  // replaced first, so the old one is gone before the log its callback points to.
  void start() {
    app = std::make_unique<App>(AppOptions{service.baseURL(), home.path()});
    log = std::make_unique<EventLog>(*app);
  }

  storage::TokenStore store() { return storage::TokenStore(home.path()); }
  // Reads the disk anew on each call, so it shows what was saved and not what the App remembers.
  // An empty optional means no session is stored.
  std::optional<storage::StoredTokens> saved() { return *store().Load(); }
};

TEST_F(AppSessionTest, StartsSignedOutWithoutATokenFile) {
  app->startup({});
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_TRUE(app->GetCurrentUser().is_null());
  EXPECT_EQ(app->GetActiveBrandID(), 0);
  // With no tokens to restore, startup does not ask the service who the user is.
  EXPECT_TRUE(service.requestsTo("/auth/me/").empty());
}

TEST_F(AppSessionTest, PasswordSignInLoadsTheSessionAndSavesIt) {
  // The login answer holds tokens alone; the user and brands in the result come from /auth/me/ and
  // /brands/.
  const Json result = toJson(app->Login("ana@example.com", "pw"));
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["data"]["user"]["first_name"], "Ana");
  EXPECT_EQ(result["data"]["brands"].size(), 2u);
  EXPECT_FALSE(result.contains("error"));
  EXPECT_FALSE(result.contains("code"));
  EXPECT_TRUE(app->IsAuthenticated());
  EXPECT_EQ(app->GetActiveBrandID(), 11);  // the first brand in the service's order
  auto tokens = saved();
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->AccessToken, "a1");
  EXPECT_EQ(tokens->RefreshToken, "r1");
  EXPECT_EQ(tokens->ActiveBrand, 11);
}

TEST_F(AppSessionTest, SecondFactorChallengeStoresNothingUntilVerified) {
  // This answer carries tokens beside mfa_required, and the flag must win: x and y are neither
  // saved nor passed to the page.
  service.reply("POST", "/auth/login/", 200,
                Json{{"tokens", {{"access", "x"}, {"refresh", "y"}}}, {"mfa_required", true}, {"mfa_token", "m1"}});
  const Json challenge = toJson(app->Login("mfa@example.com", "pw"));
  EXPECT_EQ(challenge, Json({{"success", true}, {"data", {{"mfa_required", true}, {"mfa_token", "m1"}}}}));
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_FALSE(saved());

  service.reply("POST", "/auth/mfa/verify/", 400, Json{{"detail", "Invalid code"}});
  EXPECT_EQ(toJson(app->VerifyMFA("m1", "000000")), Json({{"success", false}, {"error", "Invalid code"}}));
  EXPECT_FALSE(saved());

  // A wrong code does not end the attempt: the page hands in the same m1 again, and only now are
  // tokens saved.
  service.reply("POST", "/auth/mfa/verify/", 200, Json{{"tokens", {{"access", "a2"}, {"refresh", "r2"}}}});
  EXPECT_TRUE(app->VerifyMFA("m1", "123456").Success);
  EXPECT_EQ(saved()->AccessToken, "a2");
}

// The refreshed pair is saved at once, with the stored brand: a service that
// rotates refresh tokens would refuse the stored one at the next start.
TEST_F(AppSessionTest, RestoresThroughOneRefreshAndSavesTheRefreshedPair) {
  // The stored brand is 12, not the first in the list, so finding 12 after startup shows that the
  // file's choice was kept.
  ASSERT_TRUE(store().Save({"expired", "r1", 12}));
  // The answer depends on the token: "expired" gets 401, which leads to the refresh, and the
  // repeated request with "Bearer fresh" gets the user.
  service.on("GET", "/auth/me/", [](const RecordedRequest& r) {
    return r.header("Authorization") == "Bearer fresh" ? Reply{200, kUser.dump()} : Reply{401, R"({"detail":"expired"})"};
  });
  service.reply("POST", "/auth/token/refresh/", 200, Json{{"access", "fresh"}, {"refresh", "r2"}});
  start();
  app->startup({});
  EXPECT_TRUE(app->IsAuthenticated());
  EXPECT_EQ(app->GetActiveBrandID(), 12);
  EXPECT_EQ(app->GetCurrentUser()["email"], "ana@example.com");
  // back() is the latest request, the one made after the refresh, and it must still carry the
  // stored brand.
  EXPECT_EQ(service.requestsTo("/auth/me/").back().header("X-Brand-Id"), "12");
  const auto file = saved();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->AccessToken, "fresh");
  EXPECT_EQ(file->RefreshToken, "r2");
  EXPECT_EQ(file->ActiveBrand, 12);
  // A refresh that works is silent; the page hears nothing of it.
  EXPECT_TRUE(log->all().empty());
}

TEST_F(AppSessionTest, ARejectedSessionIsRemovedAtStart) {
  ASSERT_TRUE(store().Save({"bad", "bad", 12}));
  service.reply("GET", "/auth/me/", 401, Json{{"detail", "expired"}});
  // With the refresh refused as well, nothing is left to try, so the App drops the session and its
  // file.
  service.reply("POST", "/auth/token/refresh/", 401, Json{{"detail", "invalid"}});
  start();
  app->startup({});
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_FALSE(saved());
  EXPECT_EQ(app->GetActiveBrandID(), 0);
  // Two requests were refused, yet the page is told once.
  ASSERT_EQ(log->all().size(), 1u);
  EXPECT_EQ(log->all()[0].first, "auth:logout");
  EXPECT_EQ(log->all()[0].second, Json::array());
}

TEST_F(AppSessionTest, BrandSwitch) {
  ASSERT_TRUE(app->Login("ana@example.com", "pw").Success);

  // A refused switch must leave all three places alone: the brand in memory, the brand in the file
  // and the event log.
  service.reply("POST", "/brands/switch/", 403, Json{{"detail", "Not your brand"}});
  EXPECT_EQ(toJson(app->SwitchBrand(99)), Json({{"success", false}, {"error", "Not your brand"}}));
  EXPECT_EQ(app->GetActiveBrandID(), 11);
  EXPECT_EQ(saved()->ActiveBrand, 11);
  EXPECT_TRUE(log->all().empty());

  service.reply("POST", "/brands/switch/", 200, std::string());
  EXPECT_EQ(toJson(app->SwitchBrand(12)), Json({{"success", true}}));
  EXPECT_EQ(app->GetActiveBrandID(), 12);
  EXPECT_EQ(saved()->ActiveBrand, 12);
  ASSERT_EQ(log->all().size(), 1u);
  EXPECT_EQ(log->all()[0].first, "brand:switched");
  // The event's items form a list, here holding the new brand's id.
  EXPECT_EQ(log->all()[0].second, Json::array({12}));
}

TEST_F(AppSessionTest, AnAccountWithoutBrandsKeepsNoActiveBrand) {
  service.reply("GET", "/brands/", 200, Json::array());
  const Json result = toJson(app->Login("ana@example.com", "pw"));
  EXPECT_EQ(result["data"]["brands"], Json::array());
  // 0 means that no brand is active.
  EXPECT_EQ(app->GetActiveBrandID(), 0);
  // A brand list the service left out is written as null.
  service.reply("GET", "/brands/", 200, std::string());
  EXPECT_EQ(toJson(app->GetBrands()), Json({{"success", true}, {"data", nullptr}}));
}

TEST_F(AppSessionTest, SignOutWorksWhenTheServiceIsGone) {
  ASSERT_TRUE(app->Login("ana@example.com", "pw").Success);
  // Nothing is expected to listen on port 1, so the logout request cannot connect. This App shares
  // the home folder, so it has to remove the file that the first App's login wrote.
  App offline(AppOptions{"http://127.0.0.1:1/api/v1", home.path()});
  // Setting the tokens directly gives this App a session to end without running startup.
  offline.client().SetTokens("a1", "r1");
  offline.Logout();
  EXPECT_FALSE(offline.IsAuthenticated());
  EXPECT_FALSE(saved());
}

TEST_F(AppSessionTest, ServiceEndingTheSessionSignsOut) {
  ASSERT_TRUE(app->Login("ana@example.com", "pw").Success);
  // GetBrands gets 401, the refresh gets 400, and that ends the session just as a refresh answered
  // with 401 does. The page sees the App's own wording, not the service's "expired" or "no".
  service.reply("GET", "/brands/", 401, Json{{"detail", "expired"}});
  service.reply("POST", "/auth/token/refresh/", 400, Json{{"detail", "no"}});
  EXPECT_EQ(toJson(app->GetBrands()), Json({{"success", false}, {"error", "session expired, please log in again"}}));
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_TRUE(app->GetCurrentUser().is_null());
  EXPECT_FALSE(saved());
  ASSERT_EQ(log->all().size(), 1u);
  EXPECT_EQ(log->all()[0].first, "auth:logout");
}

TEST(OperationTable, RejectsBadCallsBeforeRunning) {
  // No service is behind this address, so an error other than the table's own text would show that
  // a call had got through.
  App app(AppOptions{"http://127.0.0.1:1/api/v1", ""});
  auto table = makeOperationTable(app);
  struct Case {
    const char* op;
    Json args;
    const char* error;
  };
  // Values are not converted: "12" and 1.5 are both refused as whole numbers. Messages count
  // arguments from 1 and name the argument, not the element, so the "2" inside the second list is
  // reported as argument 2.
  const Case cases[] = {
      {"Nope", Json::array(), "unknown operation: Nope"},
      {"SwitchBrand", Json::array(), "SwitchBrand: expected 1 argument, got 0"},
      {"Login", Json::array({"a"}), "Login: expected 2 arguments, got 1"},
      {"SwitchBrand", Json::array({"12"}), "SwitchBrand: expected a whole number for argument 1"},
      {"SwitchBrand", Json::array({1.5}), "SwitchBrand: expected a whole number for argument 1"},
      {"Login", Json::array({"a", 3}), "Login: expected text for argument 2"},
      {"MoveAssetsToFolder", Json::array({1, {1, "2"}}),
       "MoveAssetsToFolder: expected a list of whole numbers for argument 2"},
      {"CheckVideoLimits", Json::array({"a.mp4", "instagram"}), "CheckVideoLimits: expected a list of texts for argument 2"},
      {"ScheduleContent", Json::array({Json::array()}), "ScheduleContent: expected an object for argument 1"},
  };
  for (const auto& c : cases) {
    auto result = table.call(c.op, c.args);
    ASSERT_FALSE(result) << c.op;
    EXPECT_EQ(result.error().message, c.error);
  }
  // Operations without an envelope give their bare value, and one with nothing to return gives
  // null.
  EXPECT_EQ(*table.call("IsAuthenticated", Json::array()), false);
  EXPECT_EQ(*table.call("GetActiveBrandID", Json::array()), 0);
  EXPECT_TRUE(table.call("GetCurrentUser", Json::array())->is_null());
  EXPECT_TRUE(table.call("CancelOAuth", Json::array())->is_null());
}

// Both transports hand the page's text to parseCall, so nesting is bounded
// there, before anything copies the arguments.
TEST(ParseCall, RefusesArgumentsNestedTooDeep) {
  // Puts depth levels around a 1: wrapped("[", "]", 2) gives [[1]].
  auto wrapped = [](const std::string& open, const std::string& close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  struct Case {
    const char* name;
    std::string args;  // the "args" member's text
    bool accepted;
  };
  // The call object and its argument list take two of the levels.
  const Case cases[] = {
      {"arrays at the limit", "[" + wrapped("[", "]", 62) + "]", true},
      {"objects at the limit", "[" + wrapped("{\"k\":", "}", 62) + "]", true},
      {"arrays 65 deep", "[" + wrapped("[", "]", 63) + "]", false},
      {"objects 65 deep", "[" + wrapped("{\"k\":", "}", 63) + "]", false},
      {"arrays 1,000 deep", "[" + wrapped("[", "]", 1000) + "]", false},
      {"arrays 100,000 deep", "[" + wrapped("[", "]", 100000) + "]", false},
      {"objects 100,000 deep", "[" + wrapped("{\"k\":", "}", 100000) + "]", false},
  };
  for (const auto& c : cases) {
    // A depth of 62 makes 62 + 1 + 1 = 64 levels, the deepest accepted, and 63 makes 65. Copying a
    // nested value can recurse once per level, so the rows with 100,000 levels need the refusal to
    // come first.
    auto call = parseCall(R"({"op":"ScheduleContent","args":)" + c.args + "}");
    // This has to stop the test on a mismatch, because error() may be read only when there is no
    // value.
    ASSERT_EQ(call.has_value(), c.accepted) << c.name;
    if (!call) {
      EXPECT_EQ(call.error().message, "malformed call: JSON nested deeper than 64 levels") << c.name;
    }
  }

  // A call at the limit reaches its operation, which refuses it in its own words.
  App app(AppOptions{"http://127.0.0.1:1/api/v1", ""});
  const auto table = makeOperationTable(app);
  auto call = parseCall(R"({"op":"ScheduleContent","args":[)" + wrapped("[", "]", 62) + "]}");
  ASSERT_TRUE(call);
  auto result = table.call(call->op, call->args);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "ScheduleContent: expected an object for argument 1");
}

}  // namespace
}  // namespace quorvel::app
