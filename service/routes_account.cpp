/*
 * Answers a signed-in user's questions about credits, subscription, social accounts and
 * notifications, and sells text generation for credits. The handlers work on the rows of call.user
 * and return either a reply or a problem with its HTTP status. Generation is the one that writes:
 * it checks the whole request, then takes the credits and books the usage in one transaction, and
 * produces the text after the commit.
 */
#include <cstdio>

#include "clock.hpp"
#include "generator.hpp"
#include "records.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace {

constexpr size_t kMaxPrompt = 2000;

// For amounts in messages: 3 becomes "3.0". snprintf cuts the text at the buffer's size instead of
// writing past it.
std::string oneDecimal(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

Result<Reply> creditUsage(Call& call) {
  // These zeros stand if the user has no row, so the answer is still a 200.
  double credits = 0, spent = 0;
  {
    // SUM over no rows is NULL, so COALESCE makes the total 0 for a user who has not spent
    // anything. The block ends this statement before the next one starts.
    auto st = call.svc.db.query(
        "SELECT credits, (SELECT COALESCE(SUM(amount), 0) FROM credit_usage WHERE user_id = ?1) "
        "FROM users WHERE id = ?1",
        call.user);
    if (st.step()) {
      credits = st.real(0);
      spent = st.real(1);
    }
  }
  Json byType = Json::array();
  auto st = call.svc.db.query(
      "SELECT feature_key, SUM(amount) FROM credit_usage WHERE user_id = ?1 GROUP BY feature_key ORDER BY feature_key",
      call.user);
  while (st.step()) byType.push_back(Json{{"feature_key", st.text(0)}, {"total", st.real(1)}});
  return Reply{200, Json{{"credits", credits}, {"total_spent", spent}, {"usage_by_type", byType}}};
}

// A user without a tier is reported as "Free"; only a missing user row is a 404. End and cancel
// times that are not set become empty text, where posts use null.
Result<Reply> subscriptionStatus(Call& call) {
  auto st = call.svc.db.query(
      "SELECT COALESCE(t.name, 'Free'), COALESCE(t.slug, 'free'), u.subscription_active, u.period_end, u.cancel_at "
      "FROM users u LEFT JOIN tiers t ON t.id = u.tier_id WHERE u.id = ?1",
      call.user);
  if (!st.step()) return fail(404, "No such user.");
  return Reply{200, Json{{"tier", st.text(0)},
                         {"tier_slug", st.text(1)},
                         {"is_active", st.boolean(2)},
                         {"current_period_end", timeOrNull(st, 3).value_or("")},
                         {"cancel_at", timeOrNull(st, 4).value_or("")}}};
}

// The user's accounts grouped by platform, in the platforms' usual order.
Result<Reply> connectedAccounts(Call& call) {
  Json groups = Json::array();
  // One query for each platform keeps the table's order without sorting. Platforms with no
  // connected account are left out, and the default account leads its group.
  for (const auto& platform : kPlatforms) {
    Json accounts = Json::array();
    auto st = call.svc.db.query(std::string(kSocialColumns) +
                                    "WHERE s.user_id = ?1 AND s.platform = ?2 AND s.is_connected = 1 "
                                    "ORDER BY s.is_default DESC, s.id",
                                call.user, platform.id);
    while (st.step()) accounts.push_back(socialAccountJson(call.svc, st));
    if (!accounts.empty()) groups.push_back(Json{{"platform", platform.id}, {"accounts", accounts}});
  }
  return Reply{200, groups};
}

Result<Reply> notifications(Call& call) {
  Json list = Json::array();
  // The id settles the order of notifications with equal times. The list stops at 50, whereas the
  // unread count covers all of them, so the count can exceed what is listed.
  auto st = call.svc.db.query(
      "SELECT id, title, message, type, is_read, created_at FROM notifications WHERE user_id = ?1 "
      "ORDER BY created_at DESC, id DESC LIMIT 50",
      call.user);
  while (st.step())
    list.push_back(Json{{"id", st.integer(0)},
                        {"title", st.text(1)},
                        {"message", st.text(2)},
                        {"type", st.text(3)},
                        {"is_read", st.boolean(4)},
                        {"created_at", rfc3339(st.integer(5))}});
  return Reply{200, list};
}

Result<Reply> unreadCount(Call& call) {
  auto st = call.svc.db.query("SELECT COUNT(*) FROM notifications WHERE user_id = ?1 AND is_read = 0", call.user);
  // COUNT without GROUP BY gives a row even when nothing matches, so the step needs no check.
  st.step();
  return Reply{200, Json{{"unread_count", st.integer(0)}}};
}

Result<Reply> generatePost(Call& call) {
  const auto prompt = optionalText(call.body, "prompt", kMaxPrompt);
  if (!prompt) return std::unexpected(prompt.error());
  const auto toneText = optionalText(call.body, "tone", 40);
  if (!toneText) return std::unexpected(toneText.error());
  // A missing or empty tone means professional; the default passes through the same isTone test as
  // a given one.
  const std::string tone = toneText->empty() ? "professional" : *toneText;
  if (!isTone(tone)) return fail(400, "tone must be a word or two, like professional or casual.");

  // The whole list is checked before any credits are touched, so a request with one unknown
  // platform costs nothing.
  const auto list = call.body.find("platforms");
  if (list == call.body.end() || !list->is_array() || list->empty())
    return fail(400, "platforms must name at least one platform.");
  std::vector<std::string> platforms;
  for (const auto& p : *list) {
    // Values that are not strings are quoted as JSON in the message: 5 gives "Unknown platform:
    // 5."
    if (!p.is_string() || !findPlatform(p.get<std::string>()))
      return fail(400, "Unknown platform: " + (p.is_string() ? p.get<std::string>() : p.dump()) + ".");
    // A platform named twice is charged and generated once: tiktok, tiktok, twitter costs two
    // platforms.
    if (std::find(platforms.begin(), platforms.end(), p.get<std::string>()) == platforms.end())
      platforms.push_back(p.get<std::string>());
  }

  const double cost = kCreditsPerPlatform * double(platforms.size());
  double remaining = 0;
  {
    // The balance is read, compared and reduced inside one transaction, together with the usage
    // row, so that the balance and the record of spending change as one.
    Database::Transaction tx(call.svc.db);
    double balance = 0;
    {
      auto st = call.svc.db.query("SELECT credits FROM users WHERE id = ?1", call.user);
      // Without a user row the balance stays 0 and the request ends as not enough credits.
      if (st.step()) balance = st.real(0);
    }
    if (balance < cost)
      return fail(402, "Not enough credits: this needs " + oneDecimal(cost) + " and " + oneDecimal(balance) +
                           " remain.");
    remaining = balance - cost;
    call.svc.db.exec("UPDATE users SET credits = ?2 WHERE id = ?1", call.user, remaining);
    call.svc.db.exec("INSERT INTO credit_usage (user_id, feature_key, amount, created_at) VALUES (?1, ?2, ?3, ?4)",
                     call.user, kGenerationFeature, cost, unixNow());
    tx.commit();
  }

  // Generation runs after the commit, so the transaction is not held open for it. The content is
  // keyed by platform id.
  Json content = Json::object();
  for (const auto& p : platforms) content[p] = generateText(*prompt, tone, p);
  return Reply{200, Json{{"success", true},
                         {"content", content},
                         {"credits_used", cost},
                         {"credits_remaining", remaining}}};
}

}  // namespace

// The handlers rely on call.user, which is why the routes ask for the User scope.
void addAccountRoutes(Api& api) {
  api.get("/credits/usage/", Scope::User, creditUsage);
  api.get("/subscription/status/", Scope::User, subscriptionStatus);
  api.get("/social/connected-accounts/", Scope::User, connectedAccounts);
  api.get("/notifications/", Scope::User, notifications);
  api.get("/notifications/unread-count/", Scope::User, unreadCount);
  api.post("/ai/generate-post/", Scope::User, generatePost);
}

}  // namespace quorvel::service
