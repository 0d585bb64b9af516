// Account-level endpoints: text generation, credits, subscription and the
// connected social accounts.
#include <gtest/gtest.h>

#include "api/client.hpp"
#include "signed_in_client.hpp"

namespace quorvel::api {
namespace {

using testing::FakeService;

class AccountTest : public SignedInClient {};

// The name is derived from the id, so account(3, "facebook") is called "acct3".
Json account(std::int64_t id, const std::string& platform) {
  return {{"id", id}, {"platform", platform}, {"account_name", "acct" + std::to_string(id)}};
}

// The service answers with accounts grouped by platform, and the client returns one list in the
// order of the groups. The platform inside an account may differ from its group's or be empty, as
// with accounts 4 and 5, and the group's is then expected.
TEST_F(AccountTest, ConnectedAccountsAreFlattened) {
  struct Case {
    const char* name;
    Json groups;
    Json ids;        // the flat list's ids in order, or null for no list
    Json platforms;  // their platforms
  };
  const Case cases[] = {
      {"two groups",
       Json::array({{{"platform", "instagram"}, {"accounts", {account(1, "instagram"), account(2, "instagram")}}},
                    {{"platform", "facebook"}, {"accounts", {account(3, "facebook")}}}}),
       {1, 2, 3},
       {"instagram", "instagram", "facebook"}},
      {"group's platform wins",
       Json::array({{{"platform", "linkedin"}, {"accounts", {account(4, "twitter"), account(5, "")}}}}),
       {4, 5},
       {"linkedin", "linkedin"}},
      {"empty groups add nothing",
       Json::array({{{"platform", "tiktok"}, {"accounts", Json::array()}},
                    {{"platform", "youtube"}},
                    {{"platform", "twitter"}, {"accounts", {account(6, "twitter")}}}}),
       {6},
       {"twitter"}},
      {"no groups", Json::array(), nullptr, nullptr},
      {"no accounts at all", Json::array({{{"platform", "tiktok"}, {"accounts", nullptr}}}), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.reply("GET", "/social/connected-accounts/", 200, c.groups);
    auto accounts = client.GetConnectedAccounts();
    ASSERT_TRUE(accounts) << accounts.error().message;
    // The call has two layers: the outer result tells whether it succeeded, the inner optional
    // whether there is a list. Without accounts the call still succeeds, but holds null rather
    // than an empty list.
    if (c.ids.is_null()) {
      EXPECT_FALSE(accounts->has_value());
      continue;
    }
    ASSERT_TRUE(accounts->has_value());
    Json ids = Json::array(), platforms = Json::array();
    for (const auto& a : **accounts) {
      ids.push_back(a.ID);
      platforms.push_back(a.Platform);
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(platforms, c.platforms);
  }

  // A single object where a list of groups is expected has to be an error, not a list of one.
  service.reply("GET", "/social/connected-accounts/", 200, Json{{"platform", "instagram"}});
  auto object = client.GetConnectedAccounts();
  ASSERT_FALSE(object);
  EXPECT_TRUE(object.error().message.starts_with("failed to parse response: "));
}

TEST_F(AccountTest, GeneratePostSendsPlatformsNullOrAsGiven) {
  // No list and an empty list are different requests: the first goes out as null, the second as
  // [].
  const std::pair<List<std::string>, Json> cases[] = {
      {std::nullopt, nullptr},
      {std::vector<std::string>{}, Json::array()},
      {std::vector<std::string>{"instagram"}, {"instagram"}},
  };
  const Json answer = Json::parse(
      R"({"success":false,"content":{"instagram":"Hello #sun"},"credits_used":1.5,"credits_remaining":98.5})");
  service.reply("POST", "/ai/generate-post/", 200, answer);
  for (const auto& [platforms, wire] : cases) {
    SCOPED_TRACE(wire.dump());
    // Drops the requests of the round before, so that at(0) below is this round's request. The
    // reply set ahead of the loop has to survive this.
    service.clear();
    auto generated = client.GeneratePost("Summer sale", platforms, "friendly");
    ASSERT_TRUE(generated) << generated.error().message;  // the service's own flag does not fail the call
    EXPECT_EQ(toJson(*generated), answer);
    // The whole body is compared, so a missing platforms key would fail the null case and an
    // additional key would fail any case.
    EXPECT_EQ(service.requestsTo("/ai/generate-post/").at(0).json(),
              Json({{"prompt", "Summer sale"}, {"tone", "friendly"}, {"platforms", wire}}));
  }
  service.reply("POST", "/ai/generate-post/", 402, Json{{"error", "Not enough credits"}});
  // The text under "error" in the failure body becomes the message as it stands, with no prefix.
  EXPECT_EQ(client.GeneratePost("x", std::nullopt, "").error().message, "Not enough credits");
}

TEST_F(AccountTest, CreditsAndSubscriptionDecode) {
  const Json usage = Json::parse(
      R"({"credits":42.5,"total_spent":7.0,"usage_by_type":[{"feature_key":"ai_post","total":7.0}]})");
  const Json subscription = Json::parse(
      R"({"tier":"Pro","tier_slug":"pro","is_active":true,"current_period_end":"2026-04-01","cancel_at":""})");
  service.reply("GET", "/credits/usage/", 200, usage);
  service.reply("GET", "/subscription/status/", 200, subscription);
  // Decoding and encoding again must give back the same JSON, so a field that is lost or renamed
  // on the way shows up here.
  EXPECT_EQ(toJson(client.GetCreditUsage().value()), usage);
  EXPECT_EQ(toJson(client.GetSubscriptionStatus().value()), subscription);

  // An empty body with status 200 is read as a record of defaults: zeros for the numbers and null
  // for the list.
  service.reply("GET", "/credits/usage/", 200, std::string());
  EXPECT_EQ(toJson(client.GetCreditUsage().value()),
            Json::parse(R"({"credits":0.0,"total_spent":0.0,"usage_by_type":null})"));
}

}  // namespace
}  // namespace quorvel::api
