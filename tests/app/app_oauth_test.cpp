// Google sign-in through the App: the real flow, with xdg-open handing the
// start page to the stand-in browser, and the service faked in process. The
// test plays the part of the service's redirect back to the listener with a
// one-time code, which the App redeems through the service.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

#include "app/app.hpp"
#include "support/stand_in_browser.hpp"
#include "support/fake_service.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using quorvel::testing::FakeService;

const Json kUser = {{"id", 7}, {"email", "ana@example.com"}, {"first_name", "Ana"}, {"last_name", "Lee"}};
const Json kBrands = Json::array({{{"id", 11}, {"name", "North"}}, {{"id", 12}, {"name", "South"}}});
const char* const kStartPage = "/auth/desktop/google/start/";
const char* const kExchange = "/auth/desktop/google/exchange/";
const Json kExchanged = {{"tokens", {{"access", "g-access"}, {"refresh", "g-refresh"}}}, {"mfa_required", false}};

class GoogleSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::installStandInBrowser(browserLog.path());
    service.reply("GET", "/auth/me/", 200, kUser);
    service.reply("GET", "/brands/", 200, kBrands);
    service.reply("GET", kStartPage, 200, std::string("<p>Continue with Google</p>"));
    service.reply("POST", kExchange, 200, kExchanged);
    app = std::make_unique<App>(AppOptions{service.baseURL(), home.path()});
  }

  // Signs in on a thread of its own, as the shell runs every call.
  std::future<APIResult> signIn() {
    return std::async(std::launch::async, [this] { return app->LoginWithGoogle(); });
  }

  // The port and state the browser brought to the start page.
  std::pair<int, std::string> awaitStartPage() {
    for (int i = 0; i < 2000; ++i) {
      auto visits = service.requestsTo(kStartPage);
      if (!visits.empty()) {
        httplib::Params query;
        httplib::detail::parse_query_text(visits.front().target.substr(visits.front().target.find('?') + 1), query);
        return {std::stoi(query.find("port")->second), query.find("state")->second};
      }
      std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("the browser never reached the start page");
  }

  void TearDown() override {
    // The browser has finished before its log folder goes.
    for (const auto& visit : service.requestsTo(kStartPage)) {
      httplib::Params query;
      httplib::detail::parse_query_text(visit.target.substr(visit.target.find('?') + 1), query);
      quorvel::testing::visitOf(browserLog.path(), query.find("state")->second);
    }
  }

  std::optional<storage::StoredTokens> saved() { return *storage::TokenStore(home.path()).Load(); }

  quorvel::testing::TempDir home, browserLog;
  FakeService service;
  std::unique_ptr<App> app;
};

TEST_F(GoogleSignIn, FinishesLikeAPasswordSignIn) {
  auto result = signIn();
  auto [port, state] = awaitStartPage();
  httplib::Client listener("127.0.0.1", port);
  auto page = listener.Get("/callback?state=" + state + "&code=g-code");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  const auto exchanges = service.requestsTo(kExchange);
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].json(), Json({{"code", "g-code"}, {"state", state}}));

  const Json json = toJson(result.get());
  EXPECT_EQ(json["success"], true) << json.dump();
  EXPECT_EQ(json["data"]["user"]["email"], "ana@example.com");
  EXPECT_EQ(json["data"]["brands"], toJson(*fromJson<List<api::Brand>>(kBrands)));
  EXPECT_TRUE(app->IsAuthenticated());
  EXPECT_EQ(app->GetActiveBrandID(), 11);
  EXPECT_EQ(service.requestsTo("/auth/me/").at(0).header("Authorization"), "Bearer g-access");

  auto tokens = saved();
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->AccessToken, "g-access");
  EXPECT_EQ(tokens->RefreshToken, "g-refresh");
  EXPECT_EQ(tokens->ActiveBrand, 11);
}

TEST_F(GoogleSignIn, CancelEndsTheWaitAndStoresNothing) {
  app->CancelOAuth();  // no sign-in waiting: nothing happens
  auto result = signIn();
  auto [port, state] = awaitStartPage();
  // The listener is up, so the flow waits; the cancel may still race its
  // last step before waiting, so it is repeated until the flow ends.
  while (result.wait_for(20ms) != std::future_status::ready) app->CancelOAuth();

  const Json json = toJson(result.get());
  EXPECT_EQ(json, Json({{"success", false}, {"error", "login timed out - no response received within 5m0s"}}));
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_FALSE(saved());
  EXPECT_TRUE(service.requestsTo("/auth/me/").empty());
}

// Each App cancels only its own sign-in.
TEST_F(GoogleSignIn, AnotherAppsCancelLeavesThisSignInWaiting) {
  App other(AppOptions{service.baseURL(), home.path()});
  auto result = signIn();
  auto [port, state] = awaitStartPage();
  other.CancelOAuth();
  EXPECT_EQ(result.wait_for(200ms), std::future_status::timeout);

  httplib::Client listener("127.0.0.1", port);
  ASSERT_TRUE(listener.Get("/callback?state=" + state + "&code=g-code"));
  EXPECT_EQ(toJson(result.get())["success"], true);
}

TEST_F(GoogleSignIn, ServiceFailureAfterTheBrowserKeepsTheTokensInMemoryOnly) {
  service.reply("GET", "/brands/", 500, Json{{"detail", "Brands are unavailable."}});
  service.reply("POST", kExchange, 200, Json{{"tokens", {{"access", "g-access"}}}});
  auto result = signIn();
  auto [port, state] = awaitStartPage();
  httplib::Client listener("127.0.0.1", port);
  ASSERT_TRUE(listener.Get("/callback?state=" + state + "&code=g-code"));

  const Json json = toJson(result.get());
  EXPECT_EQ(json["success"], false);
  EXPECT_EQ(json["error"], "Brands are unavailable.");
  EXPECT_EQ(app->client().GetTokens(), (std::pair<std::string, std::string>("g-access", "")));
  EXPECT_FALSE(saved());
}

TEST_F(GoogleSignIn, ACodeTheServiceRefusesSignsNothingIn) {
  const std::string detail = "This sign-in code has expired or was already used. Please sign in again.";
  service.reply("POST", kExchange, 400, Json{{"detail", detail}});
  auto result = signIn();
  auto [port, state] = awaitStartPage();
  httplib::Client listener("127.0.0.1", port);
  auto page = listener.Get("/callback?state=" + state + "&code=spent");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 400);
  EXPECT_NE(page->body.find(detail), std::string::npos) << page->body;

  EXPECT_EQ(toJson(result.get()),
            Json({{"success", false}, {"error", "failed to redeem sign-in code: " + detail}}));
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_FALSE(saved());
  EXPECT_TRUE(service.requestsTo("/auth/me/").empty());
}

}  // namespace
}  // namespace quorvel::app

int main(int argc, char** argv) {
  if (int status = quorvel::testing::runStandInBrowser(argc, argv); status >= 0) return status;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
