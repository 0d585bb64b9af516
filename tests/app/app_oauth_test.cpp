// Google sign-in through the App: the real flow, with xdg-open handing the
// start page to the stand-in browser, and the service faked in process. The
// fake start page sends the browser back to the listener with the tokens, as
// the service does once the person agreed; or the test plays that part.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/operations.hpp"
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

class GoogleSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::installStandInBrowser(browserLog.path());
    service.reply("GET", "/auth/me/", 200, kUser);
    service.reply("GET", "/brands/", 200, kBrands);
    service.reply("GET", kStartPage, 200, std::string("<p>Continue with Google</p>"));
    app = std::make_unique<App>(AppOptions{service.baseURL(), home.path()});
    app->events().attach([this](std::string_view name, const Json& items) {
      std::lock_guard lock(eventsMu);
      events.emplace_back(std::string(name), items);
    });
  }

  // The start page agrees at once: it sends the browser back with `query`
  // and the flow's state.
  void startPageRedirectsWith(const std::string& query) {
    service.on("GET", kStartPage, [query](const quorvel::testing::RecordedRequest& r) {
      httplib::Params params;
      httplib::detail::parse_query_text(r.target.substr(r.target.find('?') + 1), params);
      const std::string callback = "http://127.0.0.1:" + params.find("port")->second + "/callback?" + query +
                                   "&state=" + params.find("state")->second;
      return quorvel::testing::Reply{302, "", "text/html", {{"Location", callback}}};
    });
  }

  std::vector<std::pair<std::string, Json>> eventsSent() {
    std::lock_guard lock(eventsMu);
    return events;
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
  std::mutex eventsMu;
  std::vector<std::pair<std::string, Json>> events;
};

TEST_F(GoogleSignIn, FinishesLikeAPasswordSignIn) {
  startPageRedirectsWith("access=g-access&refresh=g-refresh");
  const Json json = toJson(app->LoginWithGoogle());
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

  // The browser ended on the success page.
  auto [port, state] = awaitStartPage();
  const auto visit = quorvel::testing::visitOf(browserLog.path(), state);
  EXPECT_EQ(visit.status, 200);
  EXPECT_NE(visit.page.find("Login Successful"), std::string::npos);

  // The page was told where the browser was sent, once the wait began.
  const auto sent = eventsSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "oauth:waiting");
  EXPECT_EQ(sent[0].second, Json::array({{{"url", service.baseURL() + kStartPage + "?port=" + std::to_string(port) +
                                                         "&state=" + state}}}));
}

TEST_F(GoogleSignIn, WithoutARefreshTokenTheFirstRefusalEndsTheSession) {
  startPageRedirectsWith("access=g-access");
  ASSERT_TRUE(app->LoginWithGoogle().Success);
  EXPECT_EQ(saved()->RefreshToken, "");
  service.reply("GET", "/dashboard/", 401, Json{{"detail", "Token expired"}});
  EXPECT_EQ(makeOperationTable(*app).call("GetDashboard", Json::array()).value(), Json({{"success", false}, {"error", "session expired, please log in again"}}));
  EXPECT_TRUE(service.requestsTo("/auth/token/refresh/").empty());
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_FALSE(saved());
}

TEST_F(GoogleSignIn, TheServicesRefusalReachesThePage) {
  startPageRedirectsWith("error=access_denied");
  EXPECT_EQ(toJson(app->LoginWithGoogle()), Json({{"success", false}, {"error", "OAuth error: access_denied"}}));
  EXPECT_FALSE(app->IsAuthenticated());
  EXPECT_FALSE(saved());
  EXPECT_TRUE(service.requestsTo("/auth/me/").empty());
}

TEST_F(GoogleSignIn, CancelEndsTheWaitAndStoresNothing) {
  app->CancelOAuth();  // no sign-in waiting: nothing happens
  auto result = signIn();
  auto [port, state] = awaitStartPage();
  // Once the page hears the flow waits, a cancel reaches it.
  while (eventsSent().empty()) std::this_thread::sleep_for(5ms);
  app->CancelOAuth();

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
  ASSERT_TRUE(listener.Get("/callback?state=" + state + "&access=g-access&refresh=g-refresh"));
  EXPECT_EQ(toJson(result.get())["success"], true);
}

TEST_F(GoogleSignIn, ServiceFailureAfterTheBrowserKeepsTheTokensInMemoryOnly) {
  service.reply("GET", "/brands/", 500, Json{{"detail", "Brands are unavailable."}});
  auto result = signIn();
  auto [port, state] = awaitStartPage();
  httplib::Client listener("127.0.0.1", port);
  ASSERT_TRUE(listener.Get("/callback?state=" + state + "&access=g-access"));

  const Json json = toJson(result.get());
  EXPECT_EQ(json["success"], false);
  EXPECT_EQ(json["error"], "Brands are unavailable.");
  EXPECT_EQ(app->client().GetTokens(), (std::pair<std::string, std::string>("g-access", "")));
  EXPECT_FALSE(saved());
}

}  // namespace
}  // namespace quorvel::app

int main(int argc, char** argv) {
  if (int status = quorvel::testing::runStandInBrowser(argc, argv); status >= 0) return status;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
