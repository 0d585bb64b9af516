// Media library endpoints against the fake service. The storage PUT is in
// upload_test.cpp.
#include <gtest/gtest.h>

#include <functional>

#include "api/client.hpp"
#include "signed_in_client.hpp"

namespace quorvel::api {
namespace {

using testing::FakeService;

// The base fixture supplies `service` and `client`. The brand id 7 expected below comes from it
// and is not set in this file.
class MediaTest : public SignedInClient {};

TEST_F(MediaTest, ListAssetsQuery) {
  struct Case {
    std::int64_t page;
    // Absent means no folder filter, while 0 is a real value and goes out as folder=0. An empty
    // `type` has no such distinction and is left out.
    std::optional<std::int64_t> folder;
    std::string type;
    std::string target;
  };
  const Case cases[] = {
      {2, 0, "video", "/api/v1/media/assets/?page=2&folder=0&type=video"},
      {2, std::nullopt, "", "/api/v1/media/assets/?page=2"},
      {1, 15, "", "/api/v1/media/assets/?page=1&folder=15"},
      {3, std::nullopt, "image", "/api/v1/media/assets/?page=3&type=image"},
  };
  service.reply("GET", "/media/assets/", 200, std::string("{}"));
  for (const auto& c : cases) {
    // Drops the requests recorded by the previous case so that index 0 is this one. The scripted
    // reply has to survive, since it is set once before the loop.
    service.clear();
    ASSERT_TRUE(client.ListAssets(c.page, c.folder, c.type));
    ASSERT_EQ(service.requests().size(), 1u);
    // Compared as a whole string, so the order page, folder, type is fixed along with the values.
    EXPECT_EQ(service.requests()[0].target, c.target);
  }
}

TEST_F(MediaTest, AssetPageDecodes) {
  // Covers forms that are easily lost in a round trip: an empty string, a null folder, and a time
  // whose +02:00 offset must be kept and not turned into UTC.
  const Json asset = Json::parse(R"({"id":5,"name":"a.jpg","url":"https://cdn/a.jpg","thumbnail_url":"",
      "type":"image","status":"ready","source":"upload","aspect_ratio":"1:1","folder":null,"tags":["x"],
      "is_archived":false,"content_group":3,"created_at":"2026-01-02T03:04:05+02:00"})");
  service.reply("GET", "/media/assets/", 200,
                Json{{"count", 31}, {"next", "https://svc/api/v1/media/assets/?page=3"}, {"previous", nullptr},
                     {"results", {asset}}});
  auto page = client.ListAssets(2, std::nullopt, "");
  ASSERT_TRUE(page) << page.error().message;
  // The only difference from the input is `previous`: null is read as an empty string and written
  // back as "". Comparing dumps also checks the order of members. The count of 31 is the service's
  // total and need not match the single result.
  EXPECT_EQ(toJson(*page).dump(), Json({{"count", 31},
                                        {"next", "https://svc/api/v1/media/assets/?page=3"},
                                        {"previous", ""},
                                        {"results", {asset}}})
                                      .dump());
}

TEST_F(MediaTest, RequestsGoWhereTheyShould) {
  struct Case {
    const char* name;
    // The client methods return different result types; reducing each to "did it succeed" lets
    // them share one table.
    std::function<bool(Client&)> call;
    std::string method;
    std::string target;
    Json body;  // null: no body
    std::string answer = R"({"status":"ok"})";  // deletes answer with bodies nobody reads
  };
  // The folder list needs "[]" because it decodes a bare array and the default object would fail.
  // "move none" checks that an empty id list is sent as [] and not as null or left out.
  const Case cases[] = {
      {"library", [](Client& c) { return c.GetContentLibrary().has_value(); }, "GET", "/media/library/?page_size=100",
       nullptr},
      {"folders", [](Client& c) { return c.ListFolders().has_value(); }, "GET", "/media/folders/", nullptr, "[]"},
      {"create", [](Client& c) { return c.CreateFolder("Summer").has_value(); }, "POST", "/media/folders/create/",
       {{"name", "Summer"}}},
      {"rename", [](Client& c) { return c.RenameFolder(4, "Autumn").has_value(); }, "PATCH", "/media/folders/4/",
       {{"name", "Autumn"}}},
      {"delete folder", [](Client& c) { return c.DeleteFolder(4).has_value(); }, "DELETE", "/media/folders/4/",
       nullptr},
      {"move", [](Client& c) { return c.MoveAssetsToFolder(4, {8, 9}).has_value(); }, "POST",
       "/media/folders/4/move-assets/", {{"asset_ids", {8, 9}}}},
      {"move none", [](Client& c) { return c.MoveAssetsToFolder(4, {}).has_value(); }, "POST",
       "/media/folders/4/move-assets/", {{"asset_ids", Json::array()}}},
      {"delete asset", [](Client& c) { return c.DeleteAsset(8).has_value(); }, "DELETE", "/media/assets/8/delete/",
       nullptr},
      {"archive", [](Client& c) { return c.ArchiveAsset(8).has_value(); }, "POST", "/media/assets/8/archive/",
       nullptr},
      {"finalize", [](Client& c) {
         return c.FinalizeUpload({.Uploads = std::vector{FinalizeUploadEntry{"a.jpg", "b/7/a.jpg", "https://cdn/a"}}})
             .has_value();
       },
       "POST", "/media/upload/finalize/",
       {{"uploads", {{{"filename", "a.jpg"}, {"storage_path", "b/7/a.jpg"}, {"public_url", "https://cdn/a"}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear();
    // Replies are registered by path alone, so the query is cut off:
    // "/media/library/?page_size=100" becomes "/media/library/". Without a '?', find gives npos
    // and substr keeps the whole target.
    service.reply(c.method, c.target.substr(0, c.target.find('?')), 200, c.answer);
    ASSERT_TRUE(c.call(client));
    auto sent = service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(sent[0].target, "/api/v1" + c.target);
    EXPECT_EQ(sent[0].header("X-Brand-Id"), "7");
    // A call without arguments must send a truly empty body, not "{}" or "null".
    if (c.body.is_null()) EXPECT_EQ(sent[0].body, "");
    else EXPECT_EQ(sent[0].json(), c.body);
  }
}

TEST_F(MediaTest, PresignAssetType) {
  // Only the exact lower-case prefix "video/" gives "video". A bare "video", "Video/mp4", an empty
  // type and other kinds fall back to "image".
  const std::pair<std::string, std::string> cases[] = {
      {"video/mp4", "video"},   {"video/quicktime", "video"}, {"video", "image"},
      {"", "image"},            {"application/octet-stream", "image"},
      {"text/plain; charset=utf-8", "image"}, {"Video/mp4", "image"}, {"image/png", "image"},
  };
  service.reply("POST", "/media/upload/presigned/", 200,
                Json{{"upload_url", "http://storage/put"}, {"storage_path", "s/p"}, {"public_url", "https://cdn/p"},
                     {"content_type", "video/mp4"}});
  for (const auto& [contentType, assetType] : cases) {
    SCOPED_TRACE(contentType);
    service.clear();
    auto answer = client.GetPresignedUpload("clip.mov", contentType);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->UploadURL, "http://storage/put");
    // The service answers video/mp4 whatever was asked, so this shows that the caller gets the
    // service's content type and not an echo of its own.
    EXPECT_EQ(answer->ContentType, "video/mp4");
    EXPECT_EQ(service.requests().at(0).json(),
              Json({{"filename", "clip.mov"}, {"content_type", contentType}, {"asset_type", assetType}}));
  }
}

TEST_F(MediaTest, AnswersAndTheirEmptyForms) {
  // Finalize without assets: an empty result and no error.
  service.reply("POST", "/media/upload/finalize/", 200, Json{{"success", true}, {"count", 0}});
  auto none = client.FinalizeUpload({});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  // 201 counts as success for an ordinary call, unlike for the token refresh, which accepts only
  // 200.
  service.reply("POST", "/media/upload/finalize/", 201,
                Json{{"success", true}, {"count", 1}, {"assets", {{{"id", 77}, {"name", "a.jpg"}}}}});
  auto created = client.FinalizeUpload({});
  ASSERT_TRUE(created && created->has_value());
  EXPECT_EQ((*created)->at(0).ID, 77);

  service.reply("POST", "/media/folders/4/move-assets/", 200, Json{{"moved", 0}});
  // The number comes from the service's `moved` member, not from the length of the id list.
  // value() throws if the call failed, which fails the test.
  EXPECT_EQ(client.MoveAssetsToFolder(4, {}).value(), 0);
  service.reply("POST", "/media/folders/4/move-assets/", 200, Json{{"moved", 2}});
  EXPECT_EQ(client.MoveAssetsToFolder(4, {1, 2}).value(), 2);

  service.reply("GET", "/media/folders/", 200, std::string());
  // An empty body means no list was sent; the call still succeeds.
  EXPECT_FALSE(client.ListFolders()->has_value());
  service.reply("GET", "/media/folders/", 200,
                Json::array({{{"id", 1}, {"name", "Blue"}, {"color", "#00f"}, {"asset_count", 3}, {"order", 0}}}));
  EXPECT_EQ(toJson(*client.ListFolders()),
            Json::array({{{"id", 1}, {"name", "Blue"}, {"color", "#00f"}, {"asset_count", 3}, {"order", 0}}}));
  service.reply("GET", "/media/folders/", 200, Json{{"results", Json::array()}});  // not a bare array
  EXPECT_TRUE(client.ListFolders().error().message.starts_with("failed to parse response: "));

  // An object without `results` is not an error either: the call succeeds and the list is absent.
  service.reply("GET", "/media/library/", 200, Json{{"count", 0}});
  EXPECT_FALSE(client.GetContentLibrary()->has_value());
  service.reply("GET", "/media/library/", 200,
                Json{{"count", 1}, {"results", {{{"id", 3}, {"content_group", nullptr}, {"asset_count", 4}}}}});
  // Members the service left out are written as empty strings, while content_group stays null
  // because it can be absent. The result is the bare list, without the surrounding count.
  EXPECT_EQ(toJson(*client.GetContentLibrary()),
            Json::parse(R"([{"id":3,"name":"","type":"","url":"","thumbnail_url":"","content_group":null,
                             "asset_count":4}])"));

  // A delete ignores the body of a success but must still read the body of a failure to find the
  // text for the caller.
  service.reply("DELETE", "/media/folders/4/", 403, Json{{"detail", "Not yours"}});
  EXPECT_EQ(client.DeleteFolder(4).error().message, "Not yours");
}

}  // namespace
}  // namespace quorvel::api
