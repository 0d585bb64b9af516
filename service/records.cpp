/*
 * Turns database rows into the JSON that the API answers with. Each SELECT constant fixes a column
 * order and its writer reads the values by position, so the two have to change together. Callers
 * append their own JOIN, WHERE and ORDER BY to the constant, step the statement and hand the
 * current row to the writer; the find functions do this for a single row and give nullopt when
 * nothing matches. Posts are written as text and parsed back where a Json value is wanted, while
 * the other records are built as Json directly.
 */
#include "records.hpp"

#include "api.hpp"
#include "clock.hpp"
#include "json_writer.hpp"

namespace quorvel::service {

// The match is exact and case-sensitive. The pointer leads into the constant table, so it stays
// valid for the whole run; nullptr means the id is not in the table, which callers use to reject
// input or to fall back to the bare id.
const PlatformInfo* findPlatform(std::string_view id) {
  for (const auto& p : kPlatforms)
    if (p.id == id) return &p;
  return nullptr;
}

// An unknown status is handed back unchanged, so the result may be a view of the caller's own text
// and must not outlive it. For the statuses in the table it points to literals.
std::string_view statusDisplay(std::string_view status) {
  struct Row {
    std::string_view id, display;
  };
  static constexpr Row kStatuses[] = {{"scheduled", "Scheduled"}, {"pending", "Pending"},
                                      {"published", "Published"}, {"failed", "Failed"},
                                      {"cancelled", "Cancelled"}};
  for (const auto& s : kStatuses)
    if (s.id == status) return s.display;
  return status;
}

// Counts the bytes that do not have the form 10xxxxxx, since those only continue a character: "é"
// is the two bytes C3 A9 and counts as 1. These are code points, so a letter followed by a
// combining accent counts as 2. Malformed input is not detected.
size_t utf8Length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Tags keep the order in which they first appear, and repeats are dropped by an exact,
// case-sensitive comparison: "#a #b #a" gives "#a" and "#b", but "#A" beside "#a" would stay.
std::vector<std::string> splitHashtags(std::string_view text) {
  // With a comma anywhere, commas separate the tags ("AI automation, business
  // AI" gives #AIautomation and #businessAI); otherwise white space does.
  const bool commas = text.find(',') != std::string_view::npos;
  std::vector<std::string> tags;
  std::string current;
  // Turns the collected piece into one tag. Leading "#" signs are trimmed together with the
  // blanks, so "a", "#a" and "##a" all end as "#a"; a "#" further inside is kept.
  auto flush = [&] {
    size_t b = 0, e = current.size();
    while (b < e && (current[b] == ' ' || current[b] == '\t' || current[b] == '\n' ||
                     current[b] == '\r' || current[b] == '#'))
      ++b;
    while (e > b && (current[e - 1] == ' ' || current[e - 1] == '\t' || current[e - 1] == '\n' ||
                     current[e - 1] == '\r'))
      --e;
    // Stored as the platforms show them: "#" and the word, without blanks.
    std::string tag = "#";
    // Blanks inside the piece can only occur in comma mode, where dropping them joins the words of
    // one tag.
    for (char c : current.substr(b, e - b))
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') tag.push_back(c);
    // Cleared before the early returns below, or a rejected piece would run into the next tag.
    current.clear();
    // Nothing but the sign is left of an empty piece, as between two commas or from a lone "#".
    if (tag == "#") return;
    for (const auto& t : tags)
      if (t == tag) return;
    tags.push_back(std::move(tag));
  };
  for (char c : text) {
    const bool separator = commas ? c == ',' : (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (separator)
      flush();
    else
      current.push_back(c);
  }
  // The last tag has no separator after it, so the loop leaves it in the buffer.
  flush();
  return tags;
}

// A NULL column gives nullopt, so each caller can choose between null and empty text for a missing
// time.
std::optional<std::string> timeOrNull(const Statement& row, int column) {
  const auto t = row.optionalInteger(column);
  if (!t) return std::nullopt;
  return rfc3339(*t);
}

// Tolerates bad stored text: nesting that is too deep, malformed JSON or anything but an array
// gives an empty list, and elements that are not strings are skipped. So ["#a", 5] gives ["#a"].
Json jsonTextList(std::string_view stored) {
  // Has to come before the parse, so that deeply nested text is turned away without building its
  // value.
  if (nestsDeeperThan(stored, kMaxJsonDepth)) return Json::array();
  // With the last argument false a syntax error gives a discarded value instead of an exception,
  // and that value fails the array test below.
  Json list = Json::parse(stored, nullptr, false);
  if (!list.is_array()) return Json::array();
  Json out = Json::array();
  for (const auto& v : list)
    if (v.is_string()) out.push_back(v);
  return out;
}

namespace {

Json optionalJson(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// A record without a file gets an empty URL instead of a link to the bare storage path.
std::string storageUrl(const Service& svc, const std::string& key) {
  return key.empty() ? std::string() : svc.absolute("/storage/" + key);
}

}  // namespace

// --- posts -------------------------------------------------------------------

const char* const kPostColumns =
    "SELECT p.id, p.platform, p.status, p.caption, p.title, p.description, p.hashtags, "
    "a.storage_key, a.thumbnail_key, p.scheduled_at, p.published_at, p.batch_id, p.post_url, "
    "p.error_message, p.platform_publish_id, p.platform_status, p.media_asset_id, "
    "p.social_account_id, p.created_at, p.updated_at, a.type "
    "FROM posts p LEFT JOIN assets a ON a.id = p.media_asset_id ";

// Written as text: a month's answer holds a thousand posts (see JsonWriter).
void writePost(JsonWriter& out, const Service& svc, const Statement& row) {
  // The column numbers below follow kPostColumns. Its LEFT JOIN keeps a post whose asset does not
  // exist, so the asset's key columns can be NULL here.
  const std::string platform = row.text(1), status = row.text(2);
  const PlatformInfo* info = findPlatform(platform);
  // Kept in a named string because the YouTube field below takes a view of it, which needs the
  // text to be alive.
  const std::string thumbnail = storageUrl(svc, row.text(8));
  const auto optionalInteger = [&](int column) {
    if (const auto n = row.optionalInteger(column)) out.integer(*n);
    else out.null();
  };
  out.beginObject();
  out.key("id").integer(row.integer(0));
  out.key("platform").string(platform);
  out.key("platform_display").string(info ? info->display : std::string_view(platform));
  out.key("status").string(status);
  out.key("status_display").string(statusDisplay(status));
  out.key("caption").string(row.text(3));
  out.key("title").string(row.text(4));
  out.key("description").string(row.text(5));
  out.key("hashtags").beginArray();
  for (const auto& tag : jsonTextList(row.text(6))) out.value(tag);
  out.endArray();
  out.key("media_url").string(storageUrl(svc, row.text(7)));
  out.key("media_thumbnail").string(thumbnail);
  // The key is present for every platform, with empty text for all but YouTube, so that clients
  // see one shape of post.
  out.key("youtube_thumbnail_url").string(platform == "youtube" ? std::string_view(thumbnail) : std::string_view());
  out.key("scheduled_at").string(rfc3339(row.integer(9)));
  out.key("published_at");
  if (const auto published = timeOrNull(row, 10)) out.string(*published);
  else out.null();
  out.key("batch_id").string(row.text(11));
  out.key("post_url").string(svc.absolute(row.text(12)));
  out.key("error_message").string(row.text(13));
  out.key("platform_publish_id").string(row.text(14));
  out.key("platform_status").string(row.text(15));
  out.key("media_asset");
  optionalInteger(16);
  out.key("social_account");
  optionalInteger(17);
  out.key("created_at").string(rfc3339(row.integer(18)));
  out.key("updated_at").string(rfc3339(row.integer(19)));
  out.endObject();
}

// Goes through writePost so that a single post and a long list share one definition of the fields.
// The parse is the throwing kind, unlike the one in jsonTextList, because the text was written
// just before.
Json postJson(const Service& svc, const Statement& row) {
  std::string text;
  JsonWriter out(text);
  writePost(out, svc, row);
  return Json::parse(text);
}

// The brand is part of the condition, so another brand's post looks the same as one that does not
// exist.
std::optional<Json> findPost(Service& svc, int64_t brand, int64_t post) {
  auto st = svc.db.query(std::string(kPostColumns) + "WHERE p.brand_id = ?1 AND p.id = ?2", brand,
                         post);
  if (!st.step()) return std::nullopt;
  return postJson(svc, st);
}

// --- media -------------------------------------------------------------------

const char* const kAssetColumns =
    "SELECT a.id, a.name, a.storage_key, a.thumbnail_key, a.type, a.status, a.source, "
    "a.aspect_ratio, a.folder_id, a.tags, a.is_archived, a.content_group_id, a.created_at "
    "FROM assets a ";

// Column numbers follow kAssetColumns. Folder and content group are null, not left out, when the
// asset has none.
Json assetJson(const Service& svc, const Statement& row) {
  return Json{
      {"id", row.integer(0)},
      {"name", row.text(1)},
      {"url", storageUrl(svc, row.text(2))},
      {"thumbnail_url", storageUrl(svc, row.text(3))},
      {"type", row.text(4)},
      {"status", row.text(5)},
      {"source", row.text(6)},
      {"aspect_ratio", row.text(7)},
      {"folder", optionalJson(row.optionalInteger(8))},
      {"tags", jsonTextList(row.text(9))},
      {"is_archived", row.boolean(10)},
      {"content_group", optionalJson(row.optionalInteger(11))},
      {"created_at", rfc3339(row.integer(12))},
  };
}

// Archived assets are found as well; only the brand and the id decide.
std::optional<Json> findAsset(Service& svc, int64_t brand, int64_t asset) {
  auto st = svc.db.query(std::string(kAssetColumns) + "WHERE a.brand_id = ?1 AND a.id = ?2",
                         brand, asset);
  if (!st.step()) return std::nullopt;
  return assetJson(svc, st);
}

// The count is live: archived assets are not counted.
const char* const kFolderColumns =
    "SELECT f.id, f.name, f.color, f.position, "
    "(SELECT COUNT(*) FROM assets a WHERE a.folder_id = f.id AND a.is_archived = 0) "
    "FROM folders f ";

// The count is the last column selected, after the position, which is why 4 is read before 3.
Json folderJson(const Statement& row) {
  return Json{{"id", row.integer(0)},
              {"name", row.text(1)},
              {"color", row.text(2)},
              {"asset_count", row.integer(4)},
              {"order", row.integer(3)}};
}

std::optional<Json> findFolder(Service& svc, int64_t brand, int64_t folder) {
  auto st = svc.db.query(std::string(kFolderColumns) + "WHERE f.brand_id = ?1 AND f.id = ?2",
                         brand, folder);
  if (!st.step()) return std::nullopt;
  return folderJson(st);
}

// --- accounts ----------------------------------------------------------------

const char* const kBrandColumns =
    "SELECT b.id, b.name, b.slug, b.description, b.logo_url, b.color, b.timezone, b.is_active "
    "FROM brands b ";

Json brandJson(const Service& svc, const Statement& row) {
  return Json{{"id", row.integer(0)},
              {"name", row.text(1)},
              {"slug", row.text(2)},
              {"description", row.text(3)},
              {"logo_url", svc.absolute(row.text(4))},
              {"color", row.text(5)},
              {"timezone", row.text(6)},
              {"is_active", row.boolean(7)}};
}

// An unknown user gives JSON null, since the function has no optional result. The secret of the
// second factor never leaves the database here: the query asks only whether one is set.
Json userJson(Service& svc, int64_t user) {
  auto st = svc.db.query(
      "SELECT u.id, u.email, u.first_name, u.last_name, u.profile_picture, "
      "COALESCE(t.slug, 'free'), u.credits, u.is_staff, u.is_superuser, "
      "u.totp_secret IS NOT NULL, t.id, t.name, t.slug "
      "FROM users u LEFT JOIN tiers t ON t.id = u.tier_id WHERE u.id = ?1",
      user);
  if (!st.step()) return nullptr;
  Json out{{"id", st.integer(0)},
           {"email", st.text(1)},
           {"first_name", st.text(2)},
           {"last_name", st.text(3)},
           {"profile_picture", svc.absolute(st.text(4))},
           {"account_tier", st.text(5)},
           {"credits", st.real(6)},
           {"is_staff", st.boolean(7)},
           {"is_superuser", st.boolean(8)},
           {"mfa_enabled", st.boolean(9)}};
  // A NULL tier id means that the LEFT JOIN found no tier. The user is then shown with
  // account_tier "free" and without the subscription_tier key.
  if (!st.isNull(10))
    out["subscription_tier"] = Json{{"id", st.integer(10)}, {"name", st.text(11)}, {"slug", st.text(12)}};
  return out;
}

const char* const kSocialColumns =
    "SELECT s.id, s.platform, s.account_name, s.account_id, s.profile_image, s.is_default, "
    "s.is_connected, s.is_token_expired FROM social_accounts s ";

// A platform that is not in the table is shown under its stored id.
Json socialAccountJson(const Service& svc, const Statement& row) {
  const std::string platform = row.text(1);
  const PlatformInfo* info = findPlatform(platform);
  return Json{{"id", row.integer(0)},
              {"platform", platform},
              {"platform_name", info ? std::string(info->display) : platform},
              {"account_name", row.text(2)},
              {"account_id", row.text(3)},
              {"profile_image", svc.absolute(row.text(4))},
              {"is_default", row.boolean(5)},
              {"is_connected", row.boolean(6)},
              {"is_token_expired", row.boolean(7)}};
}

}  // namespace quorvel::service
