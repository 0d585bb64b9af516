/*
 * Runs a brand's media library: listings, folders, assets and uploads. An upload takes two calls
 * around the client's own PUT: presign picks a storage key and signs a URL for it, and finalize,
 * once the object is recorded, makes the asset with its thumbnail and aspect ratio. Storage keys
 * start with the brand's prefix and the queries carry the brand's id, which keeps brands apart.
 * Helpers return either a value or a problem, which handlers pass on as the answer.
 */
#include <algorithm>
#include <fstream>
#include <map>

#include "clock.hpp"
#include "crypto.hpp"
#include "images.hpp"
#include "records.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kAssetPageSize = 20;
constexpr size_t kMaxFolderName = 60;
constexpr size_t kMaxFinalize = 50;

// Colours for folders created without one, taken in turn by the number of folders the brand has.
constexpr const char* kFolderPalette[] = {"#6366F1", "#F59E0B", "#10B981", "#EF4444",
                                          "#3B82F6", "#EC4899", "#8B5CF6", "#14B8A6"};

// --- uploads: what the library takes -----------------------------------------

struct MediaType {
  std::string_view contentType;
  std::string_view assetType;
  // Empty on a row that only gives a second content type for a format whose extension another row
  // already lists.
  std::string_view extensions;  // blank-separated, with the dot
};

// Each extension stands on one row, which decides the type that a lookup by name gives: ".avi"
// gives video/avi and ".m4v" gives video/mp4.
constexpr MediaType kMediaTypes[] = {
    {"image/jpeg", "image", ".jpg .jpeg"}, {"image/png", "image", ".png"},
    {"image/gif", "image", ".gif"},        {"image/webp", "image", ".webp"},
    {"image/bmp", "image", ".bmp"},        {"image/svg+xml", "image", ".svg"},
    {"video/mp4", "video", ".mp4 .m4v"},   {"video/quicktime", "video", ".mov"},
    {"video/webm", "video", ".webm"},      {"video/x-matroska", "video", ".mkv"},
    {"video/avi", "video", ".avi"},        {"video/x-msvideo", "video", ""},
    {"video/x-m4v", "video", ""},
};

// Types that say nothing about a file: the name's extension decides then
// (a QuickTime file that content sniffing does not know, an SVG read as XML).
constexpr std::string_view kVagueTypes[] = {"", "application/octet-stream", "text/plain",
                                            "text/xml", "application/xml"};

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The result includes the dot, in lower case: "Photo.JPG" gives ".jpg". A dot that is followed by
// a slash belongs to a directory, so "a.b/c" has no extension.
std::string extensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
  return lower(name.substr(dot));
}

// The declared type decides when the table has it, and the file's name is used only for the vague
// types. nullptr means the library does not take the file.
const MediaType* mediaTypeFor(std::string_view declared, std::string_view filename) {
  // Drops parameters, so "Image/PNG ; q=1" becomes "image/png" once the trailing blank is erased
  // too. Without a semicolon, find gives npos and substr takes the whole text.
  std::string type = lower(declared.substr(0, declared.find(';')));
  type.erase(type.find_last_not_of(' ') + 1);
  for (const auto& m : kMediaTypes)
    if (m.contentType == type) return &m;
  // A definite type that is not in the table is refused whatever the name says: application/pdf
  // with "a.png" gives nullptr.
  if (std::find(std::begin(kVagueTypes), std::end(kVagueTypes), type) == std::end(kVagueTypes))
    return nullptr;
  const std::string ext = extensionOf(filename);
  if (ext.empty()) return nullptr;
  for (const auto& m : kMediaTypes) {
    std::string_view exts = m.extensions;
    // Compares whole words, so ".jp" does not match ".jpg". In ".jpg .jpeg" the first word is 0 to
    // 4 and the second 5 to 10, where min replaces the npos of the missing blank.
    for (size_t pos = 0; pos < exts.size();) {
      const size_t end = std::min(exts.find(' ', pos), exts.size());
      if (exts.substr(pos, end - pos) == ext) return &m;
      pos = end + 1;
    }
  }
  return nullptr;
}

// A file name that is safe as the last segment of a storage key.
std::string safeFileName(std::string_view name) {
  // Either kind of slash ends a directory, so "C:\pics\a.png" gives "a.png".
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    // Works on bytes, so a letter that takes two bytes in UTF-8 becomes two underscores.
    out.push_back(plain ? c : '_');
  }
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  // The end is kept because the extension is there. The cut can leave a dot in front again, which
  // is why dots are stripped once more after it.
  if (out.size() > 100) out = out.substr(out.size() - 100);
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  return out.empty() ? "file" : out;
}

// Shared by presign and finalize, which must agree on it. The closing slash matters: without it,
// brand 1 would also match keys of brand 12.
std::string uploadPrefix(int64_t brand) { return "uploads/" + std::to_string(brand) + "/"; }

// --- listing -------------------------------------------------------------------

Result<std::optional<std::string>> typeParam(const httplib::Request& req,
                                             std::initializer_list<std::string_view> allowed) {
  // A missing or empty parameter is a success holding nullopt, meaning no filter; only a value
  // outside the allowed list is an error.
  const auto type = queryText(req, "type");
  if (!type || type->empty()) return std::nullopt;
  if (std::find(allowed.begin(), allowed.end(), *type) == allowed.end()) {
    std::string names;
    for (auto a : allowed) names += (names.empty() ? "" : ", ") + std::string(a);
    return fail(400, "type must be one of " + names + ".");
  }
  return *type;
}

// The extra text must start with "&", as the page number has already taken the "?".
Json pageLink(const Service& svc, const std::string& path, int64_t page, const std::string& extra) {
  return svc.apiBase() + path + "?page=" + std::to_string(page) + extra;
}

// The page (1-based) of `total` items; a page past the end is a 404, but
// page 1 always exists.
Result<int64_t> checkPage(int64_t page, int64_t total, int64_t pageSize) {
  // Rounds up: 45 items at 20 a page give (45 + 19) / 20 = 3 pages. No items would give 0, which
  // max raises to 1.
  const int64_t pages = std::max<int64_t>(1, (total + pageSize - 1) / pageSize);
  if (page > pages) return fail(404, "Invalid page.");
  return page;
}

Result<Reply> listAssets(Call& call) {
  const auto page = queryInt(call.req, "page", 1, 1'000'000'000);
  if (!page) return std::unexpected(page.error());
  const auto folder = queryInt(call.req, "folder", 0, INT64_MAX);
  if (!folder) return std::unexpected(folder.error());
  const auto type = typeParam(call.req, {"image", "video"});
  if (!type) return std::unexpected(type.error());
  const auto archivedText = queryText(call.req, "archived");
  if (archivedText && *archivedText != "true" && *archivedText != "false")
    return fail(400, "archived must be true or false.");
  // A missing parameter does not compare equal to "true", so archived assets are left out unless
  // asked for.
  const bool archived = archivedText == "true";
  // Folder 0 is no real folder and skips the lookup. The lookup also turns away folders of another
  // brand.
  if (*folder && **folder != 0 && !findFolder(call.svc, call.brand, **folder))
    return fail(404, "Folder not found.");

  // NULL parameters switch their filter off; folder 0 means "in no folder".
  const char* filter =
      "WHERE a.brand_id = ?1 AND a.is_archived = ?2 "
      "AND (?3 IS NULL OR (?3 = 0 AND a.folder_id IS NULL) OR a.folder_id = ?3) "
      "AND (?4 IS NULL OR a.type = ?4) ";
  int64_t total = 0;
  {
    // Uses the same filter text and the same first four parameters as the page query below, so the
    // count and the pages describe one list.
    auto st = call.svc.db.query(std::string("SELECT COUNT(*) FROM assets a ") + filter, call.brand,
                                archived, *folder, *type);
    st.step();
    total = st.integer(0);
  }
  const int64_t current = page->value_or(1);
  if (const auto ok = checkPage(current, total, kAssetPageSize); !ok) return std::unexpected(ok.error());

  Json results = Json::array();
  // The id breaks ties between equal times; without it, assets could repeat or go missing from one
  // page to the next. Page 3 skips (3 - 1) * 20 = 40 rows.
  auto st = call.svc.db.query(std::string(kAssetColumns) + filter +
                                  "ORDER BY a.created_at DESC, a.id DESC LIMIT ?5 OFFSET ?6",
                              call.brand, archived, *folder, *type, kAssetPageSize,
                              (current - 1) * kAssetPageSize);
  while (st.step()) results.push_back(assetJson(call.svc, st));

  // The links repeat the filters, so that the next page comes from the same list. archived=false
  // is the default and is not written.
  std::string extra;
  if (*folder) extra += "&folder=" + std::to_string(**folder);
  if (*type) extra += "&type=" + **type;
  if (archived) extra += "&archived=true";
  const std::string path = "/media/assets/";
  return Reply{200, Json{{"count", total},
                         {"next", current * kAssetPageSize < total ? pageLink(call.svc, path, current + 1, extra)
                                                                   : Json(nullptr)},
                         {"previous", current > 1 ? pageLink(call.svc, path, current - 1, extra) : Json(nullptr)},
                         {"results", results}}};
}

// The content library: single assets, and carousels (content groups of more
// than one asset) as one item each, newest first. A carousel's id is that of
// its first asset, so it can be scheduled like any asset.
Result<Reply> contentLibrary(Call& call) {
  const auto page = queryInt(call.req, "page", 1, 1'000'000'000);
  if (!page) return std::unexpected(page.error());
  const auto pageSize = queryInt(call.req, "page_size", 1, 100);
  if (!pageSize) return std::unexpected(pageSize.error());
  const auto type = typeParam(call.req, {"image", "video", "carousel"});
  if (!type) return std::unexpected(type.error());

  struct Item {
    Json json;
    std::optional<int64_t> group;
  };
  // All the brand's unarchived assets are folded in memory before a page is cut, because a LIMIT
  // in the query would count rows, not items, and could split a carousel.
  std::vector<Item> items;
  // Maps a content group to its place in items. An index stays right when the vector grows, where
  // a pointer or reference would not.
  std::map<int64_t, size_t> groupIndex;
  std::map<int64_t, std::string> groupNames;
  {
    auto st = call.svc.db.query("SELECT id, name FROM content_groups WHERE brand_id = ?1", call.brand);
    while (st.step()) groupNames[st.integer(0)] = st.text(1);
  }
  auto st = call.svc.db.query(std::string(kAssetColumns) +
                                  "WHERE a.brand_id = ?1 AND a.is_archived = 0 ORDER BY a.created_at DESC, a.id DESC",
                              call.brand);
  while (st.step()) {
    const Json asset = assetJson(call.svc, st);
    // Column 11 is content_group_id in kAssetColumns.
    const auto group = st.optionalInteger(11);
    if (group) {
      if (const auto it = groupIndex.find(*group); it != groupIndex.end()) {
        Json& item = items[it->second].json;
        item["asset_count"] = item["asset_count"].get<int64_t>() + 1;
        // The rows come newest first, so the first asset of the group, by lowest id, may turn up
        // later and takes over id, URL and thumbnail. With ids 7, 6 and 5 the item ends with id 5
        // and a count of 3, but keeps the place of 7.
        if (asset["id"].get<int64_t>() < item["id"].get<int64_t>()) {
          item["id"] = asset["id"];
          item["url"] = asset["url"];
          item["thumbnail_url"] = asset["thumbnail_url"];
        }
        continue;
      }
      // Set before the push_back below, when the size is still the index the new item will get.
      groupIndex[*group] = items.size();
    }
    items.push_back({Json{{"id", asset["id"]},
                          {"name", asset["name"]},
                          {"type", asset["type"]},
                          {"url", asset["url"]},
                          {"thumbnail_url", asset["thumbnail_url"]},
                          {"content_group", asset["content_group"]},
                          {"asset_count", int64_t(1)}},
                     group});
  }
  std::vector<Json> shown;
  for (auto& item : items) {
    // A group with a single unarchived asset stays an ordinary item under that asset's own name
    // and type.
    if (item.group && item.json["asset_count"].get<int64_t>() > 1) {
      item.json["type"] = "carousel";
      item.json["name"] = groupNames[*item.group];
    }
    // Filters after the carousels have got their type, so type=image leaves out images that are
    // part of one. The item is moved from here and must not be used again.
    if (!*type || item.json["type"] == **type) shown.push_back(std::move(item.json));
  }

  const int64_t size = pageSize->value_or(kAssetPageSize), current = page->value_or(1);
  // Counts items: five assets of which three form a carousel give a total of 3.
  const auto total = int64_t(shown.size());
  if (const auto ok = checkPage(current, total, size); !ok) return std::unexpected(ok.error());
  Json results = Json::array();
  // With 25 items, page 2 of size 20 covers the indexes 20 to 24; min stops the loop at the end of
  // a short last page.
  for (int64_t i = (current - 1) * size; i < std::min(total, current * size); ++i)
    results.push_back(shown[size_t(i)]);
  // The size in use is always written, even the default one, so the page numbers in the links keep
  // their meaning.
  std::string extra = "&page_size=" + std::to_string(size);
  if (*type) extra += "&type=" + **type;
  const std::string path = "/media/library/";
  return Reply{200, Json{{"count", total},
                         {"next", current * size < total ? pageLink(call.svc, path, current + 1, extra) : Json(nullptr)},
                         {"previous", current > 1 ? pageLink(call.svc, path, current - 1, extra) : Json(nullptr)},
                         {"results", results}}};
}

// --- folders --------------------------------------------------------------------

Result<std::string> folderName(const Json& body, Call& call, std::optional<int64_t> renaming) {
  // Gives the trimmed name or a problem. The 1000 here is only a rough bound on the raw text; the
  // real limit counts characters after trimming. `renaming` is the folder being changed, or
  // nullopt for a new one.
  const auto raw = requireText(body, "name", 1000);
  if (!raw) return std::unexpected(raw.error());
  std::string name = *raw;
  // Text of nothing but blanks makes find_first_not_of give npos, which erases all of it. The next
  // line also copes with the empty string, as npos + 1 is 0.
  name.erase(0, name.find_first_not_of(" \t\r\n"));
  name.erase(name.find_last_not_of(" \t\r\n") + 1);
  if (name.empty()) return fail(400, "The folder needs a name.");
  if (utf8Length(name) > kMaxFolderName)
    return fail(400, "Folder names are at most " + std::to_string(kMaxFolderName) + " characters.");
  auto st = call.svc.db.query(
      "SELECT 1 FROM folders WHERE brand_id = ?1 AND name = ?2 COLLATE NOCASE AND id IS NOT ?3",
      call.brand, name, renaming);
  if (st.step()) return fail(400, "A folder named \"" + name + "\" already exists.");
  return name;
}

// Three outcomes: a problem for malformed text, nullopt when the colour is missing or empty, and
// otherwise the colour as given.
Result<std::optional<std::string>> folderColor(const Json& body) {
  const auto color = optionalText(body, "color", 16);
  if (!color) return std::unexpected(color.error());
  if (color->empty()) return std::nullopt;
  // The length is tested first, so the character at 0 exists when it is read. Short forms such as
  // #FFF are refused.
  const bool ok = color->size() == 7 && (*color)[0] == '#' &&
                  std::all_of(color->begin() + 1, color->end(), [](unsigned char c) { return std::isxdigit(c); });
  if (!ok) return fail(400, "color must be a colour like #4F46E5.");
  return *color;
}

Result<Reply> listFolders(Call& call) {
  Json list = Json::array();
  auto st = call.svc.db.query(std::string(kFolderColumns) + "WHERE f.brand_id = ?1 ORDER BY f.position, f.id",
                              call.brand);
  while (st.step()) list.push_back(folderJson(st));
  return Reply{200, list};
}

Result<Reply> createFolder(Call& call) {
  const auto name = folderName(call.body, call, std::nullopt);
  if (!name) return std::unexpected(name.error());
  const auto color = folderColor(call.body);
  if (!color) return std::unexpected(color.error());
  // Covers both the reading of the last position and the insert that depends on it.
  Database::Transaction tx(call.svc.db);
  int64_t count = 0, last = 0;
  {
    auto st = call.svc.db.query("SELECT COUNT(*), COALESCE(MAX(position), 0) FROM folders WHERE brand_id = ?1",
                                call.brand);
    st.step();
    count = st.integer(0);
    last = st.integer(1);
  }
  // The palette has eight colours and starts over: a brand with 9 folders gets index 9 % 8 = 1,
  // "#F59E0B".
  const std::string chosen =
      color->value_or(kFolderPalette[size_t(count) % std::size(kFolderPalette)]);
  // A new folder goes to the end of the list; the first one of a brand gets position 0 + 1 = 1.
  const int64_t id = call.svc.db
                         .exec("INSERT INTO folders (brand_id, name, color, position, created_at) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)",
                               call.brand, *name, chosen, last + 1, unixNow())
                         .lastId;
  tx.commit();
  return Reply{201, *findFolder(call.svc, call.brand, id)};
}

Result<Reply> updateFolder(Call& call) {
  const int64_t id = call.id();
  // This check carries the brand for the whole function, since the updates below go by the
  // folder's id alone.
  if (!findFolder(call.svc, call.brand, id)) return fail(404, "Folder not found.");
  const bool hasName = call.body.contains("name"), hasColor = call.body.contains("color"),
             hasOrder = call.body.contains("order");
  if (!hasName && !hasColor && !hasOrder) return fail(400, "Give a name, color or order to change.");
  if (hasName) {
    // Passing the id keeps the folder's present name from counting as a clash with itself.
    const auto name = folderName(call.body, call, id);
    if (!name) return std::unexpected(name.error());
    call.svc.db.exec("UPDATE folders SET name = ?2 WHERE id = ?1", id, *name);
  }
  if (hasColor) {
    const auto color = folderColor(call.body);
    if (!color) return std::unexpected(color.error());
    // An empty colour counts as no choice and leaves the present one.
    if (*color) call.svc.db.exec("UPDATE folders SET color = ?2 WHERE id = ?1", id, **color);
  }
  if (hasOrder) {
    const auto order = requireInt(call.body, "order");
    if (!order) return std::unexpected(order.error());
    call.svc.db.exec("UPDATE folders SET position = ?2 WHERE id = ?1", id, *order);
  }
  return Reply{200, *findFolder(call.svc, call.brand, id)};
}

Result<Reply> deleteFolder(Call& call) {
  // Its assets are kept and become unfiled.
  const auto change = call.svc.db.exec("DELETE FROM folders WHERE brand_id = ?1 AND id = ?2", call.brand, call.id());
  // No row changed means the folder does not exist or belongs to another brand; both give the same
  // 404.
  if (change.rows == 0) return fail(404, "Folder not found.");
  return Reply::noContent();
}

Result<Reply> moveAssets(Call& call) {
  const int64_t folder = call.id();
  // Folder 0 takes the assets out of their folder and is not looked up.
  if (folder != 0 && !findFolder(call.svc, call.brand, folder)) return fail(404, "Folder not found.");
  const auto ids = call.body.find("asset_ids");
  if (ids == call.body.end() || !ids->is_array()) return fail(400, "asset_ids must be a list of asset ids.");
  // The commit after the loop is reached only when each id was an integer and matched an asset of
  // this brand, so the move is meant for the whole list or for none of it.
  Database::Transaction tx(call.svc.db);
  int64_t moved = 0;
  for (const auto& id : *ids) {
    if (!id.is_number_integer()) return fail(400, "asset_ids must be a list of asset ids.");
    const auto change = call.svc.db.exec("UPDATE assets SET folder_id = ?3 WHERE brand_id = ?1 AND id = ?2",
                                         call.brand, id.get<int64_t>(),
                                         folder == 0 ? std::optional<int64_t>() : folder);
    if (change.rows == 0) return fail(400, "Asset " + std::to_string(id.get<int64_t>()) + " not found.");
    moved += change.rows;
  }
  tx.commit();
  return Reply{200, Json{{"moved", moved}}};
}

// --- assets --------------------------------------------------------------------

Result<Reply> deleteAsset(Call& call) {
  const int64_t id = call.id();
  // Declared outside the block because the files are removed after the transaction has ended.
  std::string key, thumbnail;
  {
    Database::Transaction tx(call.svc.db);
    {
      auto st = call.svc.db.query("SELECT storage_key, COALESCE(thumbnail_key, '') FROM assets "
                                  "WHERE brand_id = ?1 AND id = ?2",
                                  call.brand, id);
      if (!st.step()) return fail(404, "Asset not found.");
      key = st.text(0);
      thumbnail = st.text(1);
    }
    // Only posts still to be published hold the asset back; published, failed and cancelled ones
    // do not.
    auto waiting = call.svc.db.query(
        "SELECT COUNT(*) FROM posts WHERE media_asset_id = ?1 AND status IN ('scheduled', 'pending')", id);
    waiting.step();
    if (const int64_t n = waiting.integer(0); n > 0)
      return fail(409, "This file is used by " + std::to_string(n) +
                           " post(s) that are still to be published. Cancel or delete them first.");
    call.svc.db.exec("DELETE FROM assets WHERE id = ?1", id);
    tx.commit();
  }
  // The files go last, after the commit: if the deletion is refused or fails, the asset still has
  // them.
  for (const auto& k : {key, thumbnail}) {
    if (k.empty()) continue;
    // The asset's own row is gone by now, so a hit means another asset uses the same object, as
    // its file or as its thumbnail, and the object stays.
    auto st = call.svc.db.query("SELECT 1 FROM assets WHERE storage_key = ?1 OR thumbnail_key = ?1", k);
    if (!st.step()) call.svc.store.remove(call.svc.db, k);
  }
  return Reply::noContent();
}

Result<Reply> archiveAsset(Call& call) {
  const auto change = call.svc.db.exec("UPDATE assets SET is_archived = 1 WHERE brand_id = ?1 AND id = ?2",
                                       call.brand, call.id());
  if (change.rows == 0) return fail(404, "Asset not found.");
  // findAsset does not look at the archive flag, so it still finds the asset just archived.
  return Reply{200, *findAsset(call.svc, call.brand, call.id())};
}

// --- uploads -------------------------------------------------------------------

Result<Reply> presign(Call& call) {
  const auto filename = requireText(call.body, "filename", 255);
  if (!filename) return std::unexpected(filename.error());
  const auto declared = optionalText(call.body, "content_type", 255);
  if (!declared) return std::unexpected(declared.error());
  // Checked before a URL is signed, so an unsupported file is refused before the client sends it.
  const MediaType* media = mediaTypeFor(*declared, *filename);
  if (!media)
    return fail(400, "Unsupported file type" + (declared->empty() ? std::string() : ": " + *declared) +
                         ". Upload JPEG, PNG, GIF, WebP, MP4, MOV or WebM files.");

  // The 16 random bytes give a directory name of 32 hex digits, so two uploads of "a.png" do not
  // overwrite each other.
  const std::string key = uploadPrefix(call.brand) + toHex(randomBytes(16)) + "/" + safeFileName(*filename);
  const int64_t expires = unixNow() + call.svc.options.uploadUrlTtl;
  // The table's spelling of the type is signed and returned, not the declared one: a ".mov"
  // declared as application/octet-stream becomes video/quicktime. The client should send the
  // content_type it gets back.
  const std::string contentType(media->contentType);
  const std::string publicUrl = call.svc.absolute("/storage/" + key);
  // The method, key, type and expiry all go into the signature, so changing the expiry in the URL
  // does not extend it.
  const std::string uploadUrl = publicUrl + "?expires=" + std::to_string(expires) +
                                "&signature=" + call.svc.store.signature("PUT", key, contentType, expires);
  return Reply{200, Json{{"upload_url", uploadUrl},
                         {"storage_path", key},
                         {"public_url", publicUrl},
                         {"content_type", contentType},
                         {"asset_type", std::string(media->assetType)},
                         {"expires_at", rfc3339(expires)}}};
}

// Asks the picture tool first and falls back to reading a PNG header. Empty text means that the
// size is unknown, which does not stop an upload from being finalized.
std::string sizeFromFile(const Service& svc, const fs::path& file) {
  if (const auto size = svc.tools.pictureSize(file)) return aspectRatio(size->first, size->second);
  std::ifstream in(file, std::ios::binary);
  std::string head(32, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  // A file shorter than 32 bytes is cut to what was read, so the parser does not take the zero
  // padding for content.
  head.resize(size_t(in.gcount()));
  if (const auto size = pngSize(head)) return aspectRatio(size->first, size->second);
  return "";
}

Result<Reply> finalize(Call& call) {
  const auto uploads = call.body.find("uploads");
  if (uploads == call.body.end() || !uploads->is_array() || uploads->empty())
    return fail(400, "uploads must list at least one upload.");
  if (uploads->size() > kMaxFinalize)
    return fail(400, "At most " + std::to_string(kMaxFinalize) + " uploads at a time.");

  Json assets = Json::array();
  // Entries are handled one after another, each with its own insert. If one is refused, the client
  // can send the whole list again: those already done are found by their key and returned as they
  // are.
  for (const auto& entry : *uploads) {
    if (!entry.is_object()) return fail(400, "Each upload must be an object.");
    const auto path = requireText(entry, "storage_path", 512);
    if (!path) return std::unexpected(path.error());
    const auto filename = optionalText(entry, "filename", 255);
    if (!filename) return std::unexpected(filename.error());
    const std::string& key = *path;
    // rfind with position 0 tests only the start of the key. The prefix keeps a brand from
    // claiming another's upload, and validKey has to accept the form of the rest.
    if (key.rfind(uploadPrefix(call.brand), 0) != 0 || !ObjectStore::validKey(key))
      return fail(400, "storage_path " + key + " is not an upload of this brand.");

    {  // Finalizing twice gives the same asset.
      auto st = call.svc.db.query(std::string(kAssetColumns) + "WHERE a.brand_id = ?1 AND a.storage_key = ?2",
                                  call.brand, key);
      if (st.step()) {
        assets.push_back(assetJson(call.svc, st));
        continue;
      }
    }
    std::string contentType;
    {
      // The row in objects shows that the upload has arrived; without it there is no file to make
      // an asset from.
      auto st = call.svc.db.query("SELECT content_type FROM objects WHERE key = ?1", key);
      if (!st.step())
        return fail(400, "\"" + (filename->empty() ? key : *filename) + "\" has not been uploaded yet.");
      contentType = st.text(0);
    }
    // Decided by the content type stored with the object, not by anything in this request.
    const bool video = contentType.rfind("video/", 0) == 0;
    const fs::path file = call.svc.store.pathOf(key);

    // An image is its own thumbnail; a video gets its first frame when
    // ffmpeg is there. This runs outside any statement: it may take a moment.
    std::optional<std::string> thumbnail;
    if (!video) {
      thumbnail = key;
    } else {
      const std::string thumbKey = key + ".thumb.jpg";
      // The thumbnail is recorded as an object only once its file has been made. On failure the
      // column stays NULL and the video is still added.
      if (call.svc.tools.videoThumbnail(file, call.svc.store.pathOf(thumbKey))) {
        call.svc.store.record(call.svc.db, thumbKey, "image/jpeg");
        thumbnail = thumbKey;
      }
    }
    const std::string ratio = sizeFromFile(call.svc, file);
    // Without a file name the last segment of the key serves, which is the cleaned name that
    // presign put there.
    const std::string name = filename->empty() ? key.substr(key.rfind('/') + 1) : *filename;
    const int64_t id = call.svc.db
                           .exec("INSERT INTO assets (brand_id, name, type, status, source, aspect_ratio, "
                                 "storage_key, thumbnail_key, created_at) "
                                 "VALUES (?1, ?2, ?3, 'ready', 'upload', ?4, ?5, ?6, ?7)",
                                 call.brand, name, video ? "video" : "image", ratio, key, thumbnail, unixNow())
                           .lastId;
    assets.push_back(*findAsset(call.svc, call.brand, id));
  }
  return Reply{201, Json{{"success", true}, {"count", int64_t(assets.size())}, {"assets", assets}}};
}

}  // namespace

// The routes ask for the Brand scope because the handlers take call.brand as the limit of what
// they may read or change.
void addMediaRoutes(Api& api) {
  const std::string id = kId;
  api.get("/media/assets/", Scope::Brand, listAssets);
  api.get("/media/library/", Scope::Brand, contentLibrary);
  api.del("/media/assets/" + id + "/delete/", Scope::Brand, deleteAsset);
  api.post("/media/assets/" + id + "/archive/", Scope::Brand, archiveAsset);
  api.get("/media/folders/", Scope::Brand, listFolders);
  api.post("/media/folders/create/", Scope::Brand, createFolder);
  api.patch("/media/folders/" + id + "/", Scope::Brand, updateFolder);
  api.del("/media/folders/" + id + "/", Scope::Brand, deleteFolder);
  api.post("/media/folders/" + id + "/move-assets/", Scope::Brand, moveAssets);
  api.post("/media/upload/presigned/", Scope::Brand, presign);
  api.post("/media/upload/finalize/", Scope::Brand, finalize);
}

}  // namespace quorvel::service
