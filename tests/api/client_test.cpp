/*
 * Runs the API client against a scriptable HTTP fake and checks both ends of an exchange: what the
 * caller gets back and what the service received. A test scripts answers by method and path, makes
 * its calls, then reads the recorded requests. Much of it follows one path: a 401 while an access
 * token is held leads to a token refresh, then either to one repeat of the call or to the end of
 * the session. The logout hook and the refreshed-tokens callback report those outcomes to the
 * owner, so tests check them together with the tokens and brand the client still holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "api/client.hpp"
#include "support/fake_service.hpp"

namespace quorvel::api {
namespace {

using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;

const Json kUser = {{"id", 7}, {"email", "ana@example.com"}, {"first_name", "Ana"}};

class ClientTest : public ::testing::Test {
 protected:
  // Must stay above `client`, whose initializer asks it for the base URL. Destruction runs in
  // reverse, so the client goes away while the service still exists.
  FakeService service;
  Client client{service.baseURL()};
  int hookCalls = 0;

  void SetUp() override { client.SetOnLogout([this] { ++hookCalls; }); }

  // GET /auth/me/ accepts only `token`.
  void acceptOnly(const std::string& token) {
    // The handler outlives this call, so it keeps its own copy of the token. A later acceptOnly
    // for the same path changes which token passes.
    service.on("GET", "/auth/me/", [token](const RecordedRequest& r) {
      if (r.header("Authorization") != "Bearer " + token) return Reply{401, R"({"detail":"Token expired"})"};
      return Reply{200, kUser.dump()};
    });
  }
};

TEST_F(ClientTest, HeadersFollowTheSession) {
  service.reply("GET", "/auth/me/", 200, kUser);
  ASSERT_TRUE(client.GetMe());
  client.SetTokens("acc", "ref");
  client.SetActiveBrand(12);
  ASSERT_TRUE(client.GetMe());
  // A negative brand id counts as no brand: the header must disappear, not go out as "-3" or keep
  // the earlier 12.
  client.SetActiveBrand(-3);
  ASSERT_TRUE(client.GetMe());

  auto sent = service.requestsTo("/auth/me/");
  // Has to be an ASSERT: the indexing below would read past the end if a request were missing.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_FALSE(sent[0].has("Authorization"));
  EXPECT_FALSE(sent[0].has("X-Brand-Id"));
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");  // on a GET too
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  EXPECT_EQ(sent[1].header("Authorization"), "Bearer acc");
  EXPECT_EQ(sent[1].header("X-Brand-Id"), "12");
  EXPECT_FALSE(sent[2].has("X-Brand-Id"));
}

TEST_F(ClientTest, RefreshesOnceAndRepeatsTheRequest) {
  client.SetTokens("old", "r1");
  acceptOnly("new");
  service.reply("POST", "/auth/token/refresh/", 200, Json{{"access", "new"}, {"refresh", "r2"}});

  // Trace: the first GET carries "Bearer old" and gets 401, the refresh posts r1 and receives
  // new/r2, and the second GET carries "Bearer new" and gets 200. That makes two GETs and one
  // refresh, and the caller sees only the success.
  auto me = client.GetMe();
  ASSERT_TRUE(me) << me.error().message;
  EXPECT_EQ(me->FirstName, "Ana");
  EXPECT_EQ(client.GetTokens(), std::make_pair(std::string("new"), std::string("r2")));
  EXPECT_EQ(service.requestsTo("/auth/me/").size(), 2u);

  auto refresh = service.requestsTo("/auth/token/refresh/");
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].json(), Json({{"refresh", "r1"}}));
  EXPECT_EQ(refresh[0].header("Content-Type"), "application/json");
  // The refresh goes out without the session headers of ordinary calls. The token in its body is
  // the only credential, and the access token just refused is not sent along.
  EXPECT_FALSE(refresh[0].has("Authorization"));
  EXPECT_FALSE(refresh[0].has("Accept"));
  EXPECT_FALSE(refresh[0].has("X-Brand-Id"));
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(ClientTest, A401OnTheRepeatIsAnOrdinaryFailure) {
  client.SetTokens("old", "r1");
  // No refresh can hand out a token that passes here, so the repeated request is refused as well.
  acceptOnly("never");
  service.reply("POST", "/auth/token/refresh/", 200, Json{{"access", "new"}});  // keeps r1

  auto me = client.GetMe();
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().message, "Token expired");
  // Two 401s came back but only one refresh was made. If a refused repeat started another refresh,
  // this call would never finish.
  EXPECT_EQ(service.requestsTo("/auth/token/refresh/").size(), 1u);
  // The refresh itself worked, so the session stays: r1 is kept and the logout hook stays silent,
  // although the caller gets an error.
  EXPECT_EQ(client.GetTokens().second, "r1");
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(ClientTest, AFailedRefreshEndsTheSession) {
  // The body is the same usable answer for each status, so the status alone decides. Even 201
  // counts as a failed refresh; only 200 is accepted.
  for (int status : {201, 401, 500}) {
    SCOPED_TRACE(status);
    // The previous pass ended the session, so tokens, brand and counter are set up again for each
    // status.
    client.SetTokens("old", "r1");
    client.SetActiveBrand(3);
    hookCalls = 0;
    acceptOnly("new");
    service.reply("POST", "/auth/token/refresh/", status, Json{{"access", "new"}});
    auto me = client.GetMe();
    ASSERT_FALSE(me);
    EXPECT_EQ(me.error().message, "session expired, please log in again");
    EXPECT_EQ(hookCalls, 1);
    // No stale bearer is sent after the session ended.
    EXPECT_FALSE(client.IsAuthenticated());
    // The brand belongs to the session and falls back to 0, meaning none, together with the
    // tokens.
    EXPECT_EQ(client.GetActiveBrand(), 0);
  }
}

TEST_F(ClientTest, NoRefreshWithoutARefreshTokenOrWhenSignedOut) {
  // With an empty refresh token there is nothing to trade in, so the first 401 ends the session at
  // once and the hook runs.
  client.SetTokens("old", "");
  acceptOnly("new");
  EXPECT_EQ(client.GetMe().error().message, "session expired, please log in again");
  EXPECT_EQ(hookCalls, 1);

  // A wrong password: a 401 while no access token is held.
  service.reply("POST", "/auth/login/", 401, Json{{"detail", "Invalid credentials"}});
  auto login = client.Login("a@b.c", "bad");
  EXPECT_EQ(login.error().message, "Invalid credentials");
  // Still the one call from the expired session above. A refused login has no session to end, and
  // its caller sees the service's own text.
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(service.requestsTo("/auth/token/refresh/").empty());
}

TEST_F(ClientTest, ErrorTextsFromFailureBodies) {
  // Pairs of body and expected text. `detail` wins over `error`; without either, the raw body
  // follows "API error: ". A `detail` that is not a string is written as JSON text with its member
  // order kept, and even `false` counts as given. Large and small numbers take exponent form (1e21
  // gives "1e+21"), while 123456789 stays plain.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"detail":"Not allowed","error":"ignored"})", "Not allowed"},
      {R"({"error":"Bad brand"})", "Bad brand"},
      {R"({"detail":{"b":[1,2.5,null],"a":true}})", R"({"b":[1,2.5,null],"a":true})"},
      {R"({"detail":false})", "false"},
      {R"({"detail":1e21})", "1e+21"},
      {R"({"detail":0.00001})", "1e-05"},
      {R"({"detail":123456789})", "123456789"},
      {R"({"message":"x"})", R"(API error: {"message":"x"})"},
      {R"(["a","b"])", R"(API error: ["a","b"])"},
      {"Service Unavailable", "API error: Service Unavailable"},
      {"<html><body>502</body></html>", "API error: <html><body>502</body></html>"},
      {"", "API error: "},
  };
  for (const auto& [body, text] : cases) {
    // 503 keeps the refresh logic out of the picture, and the status does not appear in the
    // expected texts.
    service.reply("GET", "/brands/", 503, body);
    auto brands = client.ListBrands();
    ASSERT_FALSE(brands);
    EXPECT_EQ(brands.error().message, text) << body;
  }
}

TEST_F(ClientTest, TransportAndDecodeFailures) {
  // Relies on nothing listening on port 1 of the loopback address, so the connection itself fails
  // and no HTTP status exists.
  Client nowhere("http://127.0.0.1:1/api/v1");
  auto me = nowhere.GetMe();
  ASSERT_FALSE(me);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The rest of
  // the message is left open because it depends on the transport error.
  EXPECT_EQ(me.error().message.rfind("request failed: ", 0), 0u) << me.error().message;

  // Valid JSON, but a fractional id must not be cut down to 1; it fails the decode.
  service.reply("GET", "/auth/me/", 200, std::string(R"({"id": 1.5})"));
  EXPECT_EQ(client.GetMe().error().message.rfind("failed to parse response: ", 0), 0u);
  service.reply("GET", "/auth/me/", 200, std::string("not json"));
  EXPECT_EQ(client.GetMe().error().message.rfind("failed to parse response: ", 0), 0u);
}

TEST_F(ClientTest, EmptySuccessBodyLeavesTheResultEmpty) {
  // Two layers of result: the outer one says the call worked, the inner optional says whether the
  // service sent a list.
  service.reply("GET", "/brands/", 200, std::string());
  auto brands = client.ListBrands();
  ASSERT_TRUE(brands);
  EXPECT_FALSE(brands->has_value());  // no list, not an empty one

  service.reply("GET", "/brands/", 200, std::string("[]"));
  ASSERT_TRUE(client.ListBrands()->has_value());
}

TEST_F(ClientTest, SignInStoresTokensOnlyWithoutASecondFactor) {
  // The answer carries tokens next to the demand for a second factor. Storing them here would sign
  // the user in before the code was checked.
  service.reply("POST", "/auth/login/", 200,
                Json{{"tokens", {{"access", "a"}, {"refresh", "r"}}}, {"mfa_required", true}, {"mfa_token", "m"}});
  auto challenge = client.Login("a@b.c", "pw");
  ASSERT_TRUE(challenge);
  EXPECT_TRUE(challenge->MFARequired);
  EXPECT_FALSE(client.IsAuthenticated());
  EXPECT_EQ(service.requestsTo("/auth/login/")[0].json(), Json({{"email", "a@b.c"}, {"password", "pw"}}));

  service.reply("POST", "/auth/mfa/verify/", 200, Json{{"tokens", {{"access", "a2"}, {"refresh", "r2"}}}});
  // This answer has tokens and no further demand, so they are stored and the session starts.
  ASSERT_TRUE(client.VerifyMFA("m", "123456"));
  EXPECT_EQ(service.requestsTo("/auth/mfa/verify/")[0].json(), Json({{"mfa_token", "m"}, {"code", "123456"}}));
  EXPECT_EQ(client.GetTokens(), std::make_pair(std::string("a2"), std::string("r2")));
}

TEST_F(ClientTest, LogoutClearsWhateverTheServiceSays) {
  client.SetTokens("a", "r");
  client.SetActiveBrand(4);
  service.reply("POST", "/auth/logout/", 500, std::string("boom"));
  client.Logout();
  EXPECT_FALSE(client.IsAuthenticated());
  EXPECT_EQ(client.GetActiveBrand(), 0);
  auto sent = service.requestsTo("/auth/logout/");
  ASSERT_EQ(sent.size(), 1u);
  // The request still carries the token, so it is built before the session is cleared. Clearing
  // first would send a sign-out that names no session.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer a");
  EXPECT_TRUE(sent[0].body.empty());
}

TEST_F(ClientTest, SwitchBrandCarriesThePreviousBrand) {
  client.SetTokens("a", "r");
  client.SetActiveBrand(1);
  service.reply("POST", "/brands/switch/", 403, Json{{"detail", "Not your brand"}});
  // A refused switch must leave brand 1 active; otherwise later calls would name a brand the
  // service did not grant.
  EXPECT_EQ(client.SwitchBrand(9).error().message, "Not your brand");
  EXPECT_EQ(client.GetActiveBrand(), 1);

  service.reply("POST", "/brands/switch/", 200, std::string());
  ASSERT_TRUE(client.SwitchBrand(2));
  EXPECT_EQ(client.GetActiveBrand(), 2);
  auto sent = service.requestsTo("/brands/switch/");
  ASSERT_EQ(sent.size(), 2u);
  // The new brand takes effect only after the service agrees, so the switch request itself still
  // names brand 1 in its header and brand 2 in its body.
  EXPECT_EQ(sent[1].header("X-Brand-Id"), "1");
  EXPECT_EQ(sent[1].json(), Json({{"brand_id", 2}}));
}

TEST_F(ClientTest, ReusesItsConnection) {
  service.reply("GET", "/auth/me/", 200, kUser);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.GetMe());
  auto sent = service.requestsTo("/auth/me/");
  // The port is the client's end of the connection as the service saw it. Equal ports across calls
  // mean the connection was kept open.
  EXPECT_EQ(sent[0].remotePort, sent[1].remotePort);
  EXPECT_EQ(sent[1].remotePort, sent[2].remotePort);
}

TEST_F(ClientTest, ConcurrentCallsShareOneClient) {
  client.SetTokens("old", "r1");
  acceptOnly("new");
  service.reply("POST", "/auth/token/refresh/", 200, Json{{"access", "new"}});
  std::atomic<int> ok = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Each thread changes the brand while others are building headers from it, so token and
      // brand state are read and written at the same time. 8 threads with 5 calls each give the 40
      // successes expected below.
      for (int j = 0; j < 5; ++j) {
        if (client.GetMe()) ++ok;
        client.SetActiveBrand(j);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 40);
  EXPECT_EQ(client.GetTokens().first, "new");
}

// A refresh token may be good once. Calls refused at the same moment must
// wait for one refresh and retry with its token, not each spend the old one.
TEST_F(ClientTest, CallsRefusedTogetherShareOneRefresh) {
  constexpr int kCalls = 6;  // below the fake service's worker count
  client.SetTokens("old", "r1");
  std::atomic<int> refused = 0;
  // Counts refusals so that the refresh handler below knows when the calls have arrived with the
  // old token.
  service.on("GET", "/auth/me/", [&](const RecordedRequest& r) {
    if (r.header("Authorization") == "Bearer new") return Reply{200, kUser.dump()};
    ++refused;
    return Reply{401, R"({"detail":"Token expired"})"};
  });
  std::atomic<bool> spent = false;
  // The wait ends after at most 500 steps of 10 ms, about 5 seconds, so a call that never arrives
  // makes the test go on and not hang.
  service.on("POST", "/auth/token/refresh/", [&](const RecordedRequest&) {
    // Hold the first refresh until every call has been refused, so they all race for it.
    for (int i = 0; i < 500 && refused < kCalls; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // exchange returns the old value, so only the first refresh sees false and succeeds. A second
    // one gets 401 like a spent token, which would end the session and show up in `ok` and
    // `hookCalls`.
    if (spent.exchange(true)) return Reply{401, R"({"detail":"Token is blacklisted"})"};
    return Reply{200, Json{{"access", "new"}, {"refresh", "r2"}}.dump()};
  });

  std::mutex savedMu;
  std::vector<std::pair<std::string, std::string>> saved;
  // Six threads are calling, so the list is locked whichever of them runs the callback. The check
  // at the end needs no lock because the threads have been joined.
  client.setOnTokensRefreshed([&](const std::string& access, const std::string& refresh) {
    std::lock_guard lock(savedMu);
    saved.emplace_back(access, refresh);
  });

  std::atomic<int> ok = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i) threads.emplace_back([&] { ok += client.GetMe() ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, kCalls);
  EXPECT_EQ(service.requestsTo("/auth/token/refresh/").size(), 1u);
  EXPECT_EQ(client.GetTokens(), std::make_pair(std::string("new"), std::string("r2")));
  EXPECT_EQ(hookCalls, 0);
  // One refresh, so the owner is told once.
  EXPECT_EQ(saved, (std::vector<std::pair<std::string, std::string>>{{"new", "r2"}}));
}

// The owner hears of a refresh that changed the tokens, with the pair the
// client holds afterwards, and of nothing else.
TEST_F(ClientTest, RefreshedTokensReachTheOwnerWhenTheyChanged) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    int status;
    Json answer;
    Pairs told;
  } cases[] = {
      {"both rotated", 200, {{"access", "new"}, {"refresh", "r2"}}, {{"new", "r2"}}},
      {"refresh token kept", 200, {{"access", "new"}}, {{"new", "r1"}}},
      {"only the refresh token is new", 200, {{"access", "old"}, {"refresh", "r2"}}, {{"old", "r2"}}},
      {"nothing changed", 200, {{"access", "old"}, {"refresh", "r1"}}, {}},
      {"refused", 401, {{"detail", "Token is invalid or expired."}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pairs told;
    // Set again in each pass because it refers to that pass's `told`. It is installed before
    // SetTokens, so a notice caused by SetTokens itself would also be caught.
    client.setOnTokensRefreshed(
        [&](const std::string& access, const std::string& refresh) { told.emplace_back(access, refresh); });
    client.SetTokens("old", "r1");
    // Where the refresh answers "old" again the repeat is refused too, so the result of GetMe is
    // ignored and only the notices count.
    acceptOnly("new");
    service.reply("POST", "/auth/token/refresh/", c.status, c.answer);
    (void)client.GetMe();
    EXPECT_EQ(told, c.told);
  }
}

// Signing out while a refresh is on its way: the refresh's answer neither
// brings the session back nor reaches the owner, and nobody is told the
// service ended the session.
TEST_F(ClientTest, ASignOutDuringARefreshHasTheLastWord) {
  client.SetTokens("old", "r1");
  acceptOnly("new");
  // The two promises fix the order: the refresh has reached the service, then the client signs
  // out, then the answer is released. No sleeps are needed.
  std::promise<void> refreshing, signedOut;
  auto release = signedOut.get_future().share();
  service.on("POST", "/auth/token/refresh/", [&](const RecordedRequest&) {
    refreshing.set_value();
    release.wait();
    return Reply{200, Json{{"access", "new"}, {"refresh", "r2"}}.dump()};
  });
  int told = 0;
  client.setOnTokensRefreshed([&](const std::string&, const std::string&) { ++told; });

  // Needs launch::async. A deferred call would start only at get(), and the wait on the next line
  // would never end.
  auto call = std::async(std::launch::async, [&] { return client.GetMe(); });
  refreshing.get_future().wait();
  // The refresh answer is held back until this returns, so ClearTokens must not wait for a refresh
  // in flight; if it did, the test would deadlock.
  client.ClearTokens();
  signedOut.set_value();
  auto me = call.get();
  ASSERT_FALSE(me);
  // The refresh answered 200 with good tokens, yet the call fails because the session it belonged
  // to is gone. The hook stays silent since the client's own user ended the session.
  EXPECT_EQ(me.error().message, "session expired, please log in again");
  EXPECT_FALSE(client.IsAuthenticated());
  EXPECT_EQ(told, 0);
  EXPECT_EQ(hookCalls, 0);
}

}  // namespace
}  // namespace quorvel::api
