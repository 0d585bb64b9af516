/*
 * Serves the HTTP calls that plan a brand's social posts: listing them, creating them, moving,
 * editing, cancelling and deleting them, plus a dashboard and a bank holiday list. Handlers read
 * their input through helpers that return a Result, and the first failed one ends the call with
 * its error, before anything is written. The posts table is the state shared with the publisher,
 * which may change a row at any moment. Handlers that change an existing post therefore look at
 * its status first to give a precise error, then repeat the status condition inside the UPDATE or
 * DELETE, which is what decides.
 */
#include "clock.hpp"
#include "crypto.hpp"
#include "holidays.hpp"
#include "json_writer.hpp"
#include "records.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace {

// A due time may lie this far in the past (a slow click on "now"); older ones
// are refused rather than published at once by surprise.
constexpr int64_t kPastTolerance = 300;

// Scheduling and caption editing use the same caption and hashtag limits, so an edit cannot bring
// in text that scheduling would refuse for its length.
constexpr size_t kMaxCaption = 10'000;
constexpr size_t kMaxHashtags = 2'000;
constexpr size_t kMaxTitle = 200;

// Builds the list as a Json value, for the dashboard, which nests two such lists in a larger
// reply. Handlers whose whole reply is one list use postListReply instead, which writes text
// without a tree in between.
Json postList(Service& svc, Statement& st) {
  Json list = Json::array();
  while (st.step()) list.push_back(postJson(svc, st));
  return list;
}

// {"posts": [...], "month": ...} written as text; the month only when given.
Reply postListReply(Service& svc, Statement& st, std::optional<std::string> month = std::nullopt) {
  // The writer appends to this string, so it may be moved into the reply only after endObject has
  // closed the document.
  std::string text;
  JsonWriter out(text);
  out.beginObject().key("posts").beginArray();
  while (st.step()) writePost(out, svc, st);
  out.endArray();
  if (month) out.key("month").string(*month);
  out.endObject();
  // A null body goes with the finished text; the other handlers here fill the body and leave the
  // text unset.
  return Reply{.status = 200, .body = nullptr, .text = std::move(text)};
}

std::string newBatchId() {
  // A version 4 UUID.
  std::string b = randomBytes(16);
  // The high half of byte 6 becomes the version, 4, and the low half stays random: 0xab turns into
  // 0x4b.
  b[6] = char((b[6] & 0x0f) | 0x40);
  // The top two bits of byte 8 become 10, the variant mark, so 0xff turns into 0xbf. The other 122
  // bits of the id stay random.
  b[8] = char((b[8] & 0x3f) | 0x80);
  const std::string h = toHex(b);
  // Sixteen bytes give 32 hex digits, cut at 8, 12, 16 and 20 into groups of 8, 4, 4, 4 and 12.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20);
}

// A missing month means the current one, while a month that is given but cannot be parsed is an
// error and does not fall back.
Result<YearMonth> monthParam(const httplib::Request& req) {
  const auto text = queryText(req, "month");
  if (!text) return yearMonthOf(unixNow());
  const auto ym = parseYearMonth(*text);
  if (!ym) return fail(400, "month must be a year and month like 2026-03.");
  return *ym;
}

// Reads a required time as Unix seconds. With the clock at 1,000,000, a time of 999,700 still
// passes and 999,699 is refused. There is no upper bound on how far ahead a time may lie.
Result<int64_t> dueTime(const Json& body, const char* key) {
  const auto text = requireText(body, key, 64);
  if (!text) return std::unexpected(text.error());
  const auto when = parseRfc3339(*text);
  if (!when) return fail(400, std::string(key) + " must be an RFC 3339 time, like 2026-12-15T10:00:00Z.");
  if (*when < unixNow() - kPastTolerance) return fail(400, "The time chosen is in the past.");
  return *when;
}

// The brand's post with that id, and its status.
Result<std::string> postStatus(Call& call, int64_t post) {
  // The brand is part of the lookup, so another brand's post gets the same 404 as one that does
  // not exist.
  auto st = call.svc.db.query("SELECT status FROM posts WHERE brand_id = ?1 AND id = ?2", call.brand, post);
  if (!st.step()) return fail(404, "Post not found.");
  return st.text(0);
}

Result<Reply> dashboard(Call& call) {
  Database& db = call.svc.db;
  // COUNT without GROUP BY yields exactly one row even when nothing matches, so the result of step
  // need not be tested. The owner is a brand id or a user id, depending on the query passed in.
  auto count = [&](const char* sql, int64_t owner) {
    auto st = db.query(sql, owner);
    st.step();
    return st.integer(0);
  };
  double credits = 0;
  {
    auto st = db.query("SELECT credits FROM users WHERE id = ?1", call.user);
    if (st.step()) credits = st.real(0);
  }
  // The WHERE text is appended straight to kPostColumns, which has to supply the SELECT and the
  // alias p. The id breaks ties between equal times, so the order is the same on each call.
  auto upcoming = db.query(std::string(kPostColumns) +
                               "WHERE p.brand_id = ?1 AND p.status IN ('scheduled', 'pending') "
                               "ORDER BY p.scheduled_at, p.id LIMIT 10",
                           call.brand);
  Json upcomingPosts = postList(call.svc, upcoming);
  auto recent = db.query(std::string(kPostColumns) +
                             "WHERE p.brand_id = ?1 AND p.status = 'published' "
                             "ORDER BY p.published_at DESC, p.id DESC LIMIT 10",
                         call.brand);
  Json recentPosts = postList(call.svc, recent);
  return Reply{
      200,
      Json{{"scheduled_count",
            count("SELECT COUNT(*) FROM posts WHERE brand_id = ?1 AND status IN ('scheduled', 'pending')",
                  call.brand)},
           {"published_count",
            count("SELECT COUNT(*) FROM posts WHERE brand_id = ?1 AND status = 'published'", call.brand)},
           {"media_count",
            count("SELECT COUNT(*) FROM assets WHERE brand_id = ?1 AND is_archived = 0", call.brand)},
           {"connected_count",
            count("SELECT COUNT(*) FROM social_accounts WHERE user_id = ?1 AND is_connected = 1", call.user)},
           {"credits", credits},
           {"upcoming_posts", upcomingPosts},
           {"recent_posts", recentPosts}}};
}

Result<Reply> monthPosts(Call& call) {
  const auto month = monthParam(call.req);
  if (!month) return std::unexpected(month.error());
  // The range is half open: for 2026-12 it runs from the start of December up to, but not
  // including, the start of January 2027, so a post at midnight on the first falls in one month
  // only. Status is not filtered, so published, failed and cancelled posts show up too.
  auto st = call.svc.db.query(std::string(kPostColumns) +
                                  "WHERE p.brand_id = ?1 AND p.scheduled_at >= ?2 AND p.scheduled_at < ?3 "
                                  "ORDER BY p.scheduled_at, p.id",
                              call.brand, startOfMonth(*month), startOfMonth(addMonths(*month, 1)));
  return postListReply(call.svc, st, formatYearMonth(*month));
}

Result<Reply> upcomingPosts(Call& call) {
  // The outer Result reports a bad limit and the inner optional a missing one, which becomes 20
  // below.
  const auto limit = queryInt(call.req, "limit", 1, 100);
  if (!limit) return std::unexpected(limit.error());
  auto st = call.svc.db.query(std::string(kPostColumns) +
                                  "WHERE p.brand_id = ?1 AND p.status IN ('scheduled', 'pending') "
                                  "ORDER BY p.scheduled_at, p.id LIMIT ?2",
                              call.brand, limit->value_or(20));
  return postListReply(call.svc, st);
}

Result<Reply> postDetail(Call& call) {
  const auto post = findPost(call.svc, call.brand, call.id());
  if (!post) return fail(404, "Post not found.");
  return Reply{200, *post};
}

// A post that has passed the checks but is not stored yet. planPosts fills these and
// scheduleContent inserts one row for each; account stays empty when the user has no connected
// account on the platform.
struct PlannedPost {
  std::string platform;
  std::string caption;
  std::string hashtags;  // stored JSON
  std::string title;
  std::optional<int64_t> account;
};

// One post per platform; with several account ids, one per account.
Result<std::vector<PlannedPost>> planPosts(Call& call, const Json& platforms) {
  // Checks the whole request before returning, and writes nothing itself, so one bad platform or
  // account refuses all of it. An instagram entry without account_ids and a youtube entry with two
  // ids would plan three posts.
  if (!platforms.is_object() || platforms.empty())
    return fail(400, "platforms must name at least one platform.");
  std::vector<PlannedPost> planned;
  for (const auto& [platform, config] : platforms.items()) {
    if (!findPlatform(platform)) return fail(400, "Unknown platform: " + platform + ".");
    if (!config.is_object()) return fail(400, "The settings for " + platform + " must be an object.");
    const auto caption = optionalText(config, "caption", kMaxCaption);
    if (!caption) return std::unexpected(caption.error());
    const auto hashtags = optionalText(config, "hashtags", kMaxHashtags);
    if (!hashtags) return std::unexpected(hashtags.error());
    const auto title = optionalText(config, "title", kMaxTitle);
    if (!title) return std::unexpected(title.error());

    // Holds what the platform's posts have in common; each one is a copy that differs only in its
    // account.
    PlannedPost base{platform, *caption, Json(splitHashtags(*hashtags)).dump(), *title, std::nullopt};
    const auto ids = config.find("account_ids");
    // Absent, null and an empty list all mean that no account was picked. The connected default
    // account is then used, or failing that the connected one with the lowest id.
    if (ids == config.end() || ids->is_null() || (ids->is_array() && ids->empty())) {
      auto st = call.svc.db.query(
          "SELECT id FROM social_accounts WHERE user_id = ?1 AND platform = ?2 AND is_connected = 1 "
          "ORDER BY is_default DESC, id LIMIT 1",
          call.user, platform);
      if (st.step()) base.account = st.integer(0);
      planned.push_back(base);
      continue;
    }
    if (!ids->is_array()) return fail(400, "account_ids must be a list of account ids.");
    for (const auto& id : *ids) {
      if (!id.is_number_integer()) return fail(400, "account_ids must be a list of account ids.");
      // The account must belong to this user and to this platform, so an id from another
      // platform's list is refused as well. An id listed twice plans two posts.
      auto st = call.svc.db.query(
          "SELECT 1 FROM social_accounts WHERE id = ?1 AND user_id = ?2 AND platform = ?3",
          id.get<int64_t>(), call.user, platform);
      if (!st.step())
        return fail(400, "Account " + std::to_string(id.get<int64_t>()) + " is not one of your " +
                             std::string(findPlatform(platform)->display) + " accounts.");
      PlannedPost post = base;
      post.account = id.get<int64_t>();
      planned.push_back(post);
    }
  }
  return planned;
}

Result<Reply> scheduleContent(Call& call) {
  const auto postNow = optionalBool(call.body, "post_now", false);
  if (!postNow) return std::unexpected(postNow.error());
  // One reading of the clock serves as the due time of an immediate post and as the created and
  // updated times of the rows.
  const int64_t now = unixNow();
  int64_t due = now;
  if (!*postNow) {
    if (!call.body.contains("scheduled_at") || call.body["scheduled_at"].is_null())
      return fail(400, "scheduled_at is required unless post_now is true.");
    const auto when = dueTime(call.body, "scheduled_at");
    if (!when) return std::unexpected(when.error());
    due = *when;
  }

  const auto mediaId = optionalInt(call.body, "media_asset_id");
  if (!mediaId) return std::unexpected(mediaId.error());
  std::optional<int64_t> media;
  // The first star unwraps the Result and the second the optional. An id of 0 counts as no media,
  // just like a missing one.
  if (*mediaId && **mediaId != 0) {
    auto st = call.svc.db.query("SELECT 1 FROM assets WHERE id = ?1 AND brand_id = ?2 AND is_archived = 0",
                                **mediaId, call.brand);
    if (!st.step()) return fail(400, "Media asset " + std::to_string(**mediaId) + " not found.");
    media = **mediaId;
  }

  const auto platforms = call.body.find("platforms");
  if (platforms == call.body.end()) return fail(400, "platforms is required.");
  const auto planned = planPosts(call, *platforms);
  if (!planned) return std::unexpected(planned.error());

  // Posts made together share a batch; a single post stands alone.
  const std::string batch = planned->size() > 1 ? newBatchId() : std::string();
  const char* status = *postNow ? "pending" : "scheduled";
  // All checks are done by now. The rows go in under one transaction, so that a batch appears as a
  // whole or not at all.
  Database::Transaction tx(call.svc.db);
  std::vector<int64_t> ids;
  for (const auto& p : *planned) {
    // Parameter 13 is bound once and fills both created_at and updated_at. YouTube posts get the
    // caption as their description too, and other platforms an empty one.
    ids.push_back(
        call.svc.db
            .exec("INSERT INTO posts (brand_id, created_by, platform, status, caption, title, description, "
                  "hashtags, media_asset_id, social_account_id, scheduled_at, batch_id, created_at, updated_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)",
                  call.brand, call.user, p.platform, status, p.caption, p.title,
                  p.platform == "youtube" ? p.caption : std::string(), p.hashtags, media, p.account,
                  due, batch, now)
            .lastId);
  }
  tx.commit();
  // Waking the publisher has to follow the commit, or it could look for due posts before these
  // rows are visible to it.
  if (*postNow) call.svc.wakePublisher();

  Json posts = Json::array();
  // The posts are read back, so the reply shows them as stored and in the order they were
  // inserted.
  for (int64_t id : ids) posts.push_back(*findPost(call.svc, call.brand, id));
  const std::string count = std::to_string(ids.size());
  return Reply{201, Json{{"success", true},
                         {"batch_id", batch.empty() ? Json(nullptr) : Json(batch)},
                         {"count", int64_t(ids.size())},
                         {"posts", posts},
                         {"message", *postNow ? "Publishing " + count + " post(s) now."
                                              : "Scheduled " + count + " post(s)."}}};
}

// Why a post that has left the queue keeps its time: its outcome belongs to
// that time, and moving it would not bring it back.
Problem notReschedulable(std::string_view status) {
  struct Row {
    std::string_view status;
    const char* detail;
  };
  static constexpr Row kReasons[] = {
      {"published", "This post has already been published, so it cannot be rescheduled."},
      {"failed", "This post failed to publish, so it cannot be rescheduled. Schedule the content again."},
      {"cancelled", "This post was cancelled, so it cannot be rescheduled. Schedule the content again."},
  };
  // A status outside the table, including the empty one that reschedule passes when the post has
  // vanished, gets the general message below.
  for (const auto& r : kReasons)
    if (r.status == status) return Problem{400, r.detail};
  return Problem{400, "Only scheduled or pending posts can be rescheduled."};
}

Result<Reply> reschedule(Call& call) {
  const auto id = requireInt(call.body, "post_id");
  if (!id) return std::unexpected(id.error());
  const auto status = postStatus(call, *id);
  if (!status) return std::unexpected(status.error());
  if (!isCancellable(*status)) return std::unexpected(notReschedulable(*status));
  const auto when = dueTime(call.body, "scheduled_at");
  if (!when) return std::unexpected(when.error());
  // Moving a pending post also turns it back into a scheduled one, so it waits for its new time.
  const auto change = call.svc.db.exec(
      "UPDATE posts SET scheduled_at = ?3, status = 'scheduled', updated_at = ?4 "
      "WHERE brand_id = ?1 AND id = ?2 AND status IN ('scheduled', 'pending')",
      call.brand, *id, *when, unixNow());
  // The publisher may have taken the post between the check and the change.
  if (change.rows == 0) return std::unexpected(notReschedulable(postStatus(call, *id).value_or("")));
  return Reply{200, Json{{"success", true}, {"post", *findPost(call.svc, call.brand, *id)}}};
}

Result<Reply> updateCaption(Call& call) {
  const auto id = requireInt(call.body, "post_id");
  if (!id) return std::unexpected(id.error());
  const auto status = postStatus(call, *id);
  if (!status) return std::unexpected(status.error());
  // Failed posts may be edited though they cannot be rescheduled. The edit leaves the status as it
  // is, so it does not queue the post again.
  if (!isCancellable(*status) && *status != "failed")
    return fail(400, "Only scheduled, pending or failed posts can be edited.");
  const auto caption = optionalText(call.body, "caption", kMaxCaption);
  if (!caption) return std::unexpected(caption.error());
  const auto hashtags = optionalText(call.body, "hashtags", kMaxHashtags);
  if (!hashtags) return std::unexpected(hashtags.error());
  // Caption and hashtags are both rewritten on each edit. For YouTube the description follows the
  // caption, matching what scheduleContent stores.
  const auto change = call.svc.db.exec(
      "UPDATE posts SET caption = ?3, hashtags = ?4, "
      "description = CASE WHEN platform = 'youtube' THEN ?3 ELSE description END, updated_at = ?5 "
      "WHERE brand_id = ?1 AND id = ?2 AND status IN ('scheduled', 'pending', 'failed')",
      call.brand, *id, *caption, Json(splitHashtags(*hashtags)).dump(), unixNow());
  // The publisher may have published it between the check and the change.
  if (change.rows == 0) return fail(400, "This post has already been published, so it cannot be edited.");
  return Reply{200, Json{{"success", true}, {"post", *findPost(call.svc, call.brand, *id)}}};
}

Result<Reply> deletePost(Call& call) {
  const auto id = requireInt(call.body, "post_id");
  if (!id) return std::unexpected(id.error());
  const auto status = postStatus(call, *id);
  if (!status) return std::unexpected(status.error());
  if (*status == "published") return fail(400, "Published posts cannot be deleted.");
  // The status is tested again here, so a post published since the check above keeps its row.
  call.svc.db.exec("DELETE FROM posts WHERE brand_id = ?1 AND id = ?2 AND status <> 'published'",
                   call.brand, *id);
  return Reply{200, Json{{"success", true}}};
}

Result<Reply> cancelBatch(Call& call) {
  const auto batch = requireText(call.body, "batch_id", 64);
  if (!batch) return std::unexpected(batch.error());
  {
    // Tells an unknown batch, a 404, from one with nothing left to cancel, which succeeds with a
    // count of 0.
    auto st = call.svc.db.query("SELECT 1 FROM posts WHERE brand_id = ?1 AND batch_id = ?2", call.brand, *batch);
    if (!st.step()) return fail(404, "Batch not found.");
  }
  // Only posts still waiting change; published, failed and cancelled ones stay.
  const auto change = call.svc.db.exec(
      "UPDATE posts SET status = 'cancelled', updated_at = ?3 "
      "WHERE brand_id = ?1 AND batch_id = ?2 AND status IN ('scheduled', 'pending')",
      call.brand, *batch, unixNow());
  return Reply{200, Json{{"success", true}, {"cancelled", change.rows}}};
}

Result<Reply> holidays(Call& call) {
  const auto month = monthParam(call.req);
  if (!month) return std::unexpected(month.error());
  // The year is checked before bankHolidays is asked, so it is called only for years within the
  // known range.
  if (month->year < kFirstHolidayYear || month->year > kLastHolidayYear)
    return fail(400, "Holidays are known from " + std::to_string(kFirstHolidayYear) + " on.");
  if (const auto country = queryText(call.req, "country");
      country && *country != kHolidayCountry && *country != "gb")
    return fail(400, std::string("Only the holidays of ") + kHolidayCountry + " are known.");
  Json list = Json::array();
  // Holidays come a year at a time, so the month is picked by the first seven characters of the
  // date: 2026-12-25 matches 2026-12.
  for (const auto& h : bankHolidays(month->year)) {
    const std::string date = isoDate(h.date);
    if (date.compare(0, 7, formatYearMonth(*month)) != 0) continue;
    list.push_back(Json{{"date", date}, {"name", h.name}, {"country_code", kHolidayCountry}, {"type", "public"}});
  }
  return Reply{200, Json{{"holidays", list}, {"month", formatYearMonth(*month)}}};
}

}  // namespace

// Each handler under the Brand scope reads call.brand. The holidays depend on no brand, so the
// User scope is enough for them.
void addSchedulingRoutes(Api& api) {
  api.get("/dashboard/", Scope::Brand, dashboard);
  api.get("/scheduling/posts/", Scope::Brand, monthPosts);
  api.get("/scheduling/upcoming/", Scope::Brand, upcomingPosts);
  api.get(std::string("/scheduling/posts/") + kId + "/", Scope::Brand, postDetail);
  api.post("/scheduling/schedule-content/", Scope::Brand, scheduleContent);
  api.post("/scheduling/reschedule/", Scope::Brand, reschedule);
  api.post("/scheduling/update-caption/", Scope::Brand, updateCaption);
  api.post("/scheduling/delete/", Scope::Brand, deletePost);
  api.post("/scheduling/cancel-batch/", Scope::Brand, cancelBatch);
  api.get("/scheduling/holidays/", Scope::User, holidays);
}

}  // namespace quorvel::service
