// Media operations: listings, the file dialog, folder browsing, and the
// upload of a local file with its three steps and progress events.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "files/files.hpp"
#include "support/fake_service.hpp"
#include "support/special_files.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;

const std::string kPNG("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
const Json kAsset = {{"id", 501}, {"name", "sun.png"}, {"type", "image"}};

// Stands in for the native dialog: answers with the paths it was given.
class ScriptedDialog final : public FileDialog {
 public:
  Result<std::vector<std::string>> answer;
  std::optional<OpenFilesRequest> asked;
  Result<std::vector<std::string>> openFiles(const OpenFilesRequest& request) override {
    asked = request;
    return answer;
  }
};

class AppMediaTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::TempDir files;
  FakeService service;
  App app{AppOptions{service.baseURL(), home.path()}};
  OperationTable operations = makeOperationTable(app);
  std::mutex mu;
  Json progress = Json::array();  // the "upload:progress" items, in order
  int storageStatus = 200;

  void SetUp() override {
    app.client().SetTokens("acc", "ref");
    app.client().SetActiveBrand(3);
    app.events().attach([this](std::string_view name, const Json& items) {
      std::lock_guard lock(mu);
      if (name == "upload:progress") progress.push_back(items);
    });
    routes();
  }

  // A storage that takes the PUT and a service that presigns and finalizes.
  void routes() {
    storageStatus = 200;
    service.reply("POST", "/media/upload/presigned/", 200,
                  Json{{"upload_url", storageURL()},
                       {"storage_path", "brands/3/sun.png"},
                       {"public_url", "https://cdn.example/brands/3/sun.png"},
                       {"content_type", "image/webp"}});
    service.on("PUT", "/bucket/sun", [this](const RecordedRequest&) { return Reply{storageStatus, ""}; }, true);
    service.reply("POST", "/media/upload/finalize/", 201,
                  Json{{"success", true}, {"count", 2}, {"assets", {kAsset, {{"id", 502}}}}});
  }

  std::string storageURL() const {
    return "http://127.0.0.1:" + std::to_string(service.port()) + "/bucket/sun?sig=1";
  }
  std::string writeFile(const std::string& name, const std::string& content) {
    std::ofstream(files.file(name), std::ios::binary) << content;
    return files.file(name);
  }
  Json call(const std::string& name, const Json& args = Json::array()) {
    auto result = operations.call(name, args);
    EXPECT_TRUE(result) << result.error().message;
    return result ? *result : Json();
  }
  Json progressSent() {
    std::lock_guard lock(mu);
    return progress;
  }
  static Json step(const std::string& file, int percent) {
    return Json::array({{{"file", file}, {"progress", percent}}});
  }
};

TEST_F(AppMediaTest, AssetListingFolderRule) {
  service.reply("GET", "/media/assets/", 200, Json{{"count", 0}, {"results", Json::array()}});
  const std::pair<Json, std::string> cases[] = {
      {{1, -1, ""}, "/api/v1/media/assets/?page=1"},
      {{1, -7, "video"}, "/api/v1/media/assets/?page=1&type=video"},
      {{1, 0, "image"}, "/api/v1/media/assets/?page=1&folder=0&type=image"},
      {{2, 4, ""}, "/api/v1/media/assets/?page=2&folder=4"},
  };
  for (const auto& [args, target] : cases) {
    service.clear();
    EXPECT_EQ(call("GetMediaAssets", args)["data"],
              Json({{"count", 0}, {"next", ""}, {"previous", ""}, {"results", Json::array()}}));
    EXPECT_EQ(service.requests().at(0).target, target);
  }
}

TEST_F(AppMediaTest, ResultsAsThePageReceivesThem) {
  struct Case {
    const char* operation;
    Json args;
    std::string method, path;
    std::string answer;
    Json result;
  };
  const Case cases[] = {
      {"DeleteFolder", {4}, "DELETE", "/media/folders/4/", R"({"deleted":true})", {{"success", true}}},
      {"DeleteAsset", {8}, "DELETE", "/media/assets/8/delete/", "", {{"success", true}}},
      {"MoveAssetsToFolder", {4, {8, 9}}, "POST", "/media/folders/4/move-assets/", R"({"moved":2})",
       {{"success", true}, {"data", 2}}},
      {"GetMediaFolders", Json::array(), "GET", "/media/folders/", "", {{"success", true}, {"data", nullptr}}},
      {"GetContentLibrary", Json::array(), "GET", "/media/library/", R"({"count":0})",
       {{"success", true}, {"data", nullptr}}},
      {"CreateFolder", {"Blue"}, "POST", "/media/folders/create/", R"({"id":6,"name":"Blue","order":2})",
       {{"success", true},
        {"data", {{"id", 6}, {"name", "Blue"}, {"color", ""}, {"asset_count", 0}, {"order", 2}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    service.reply(c.method, c.path, 200, c.answer);
    EXPECT_EQ(call(c.operation, c.args), c.result);
  }
}

TEST_F(AppMediaTest, FileDialogAsksForMediaAndDescribesWhatWasChosen) {
  auto dialog = std::make_shared<ScriptedDialog>();
  app.setFileDialog(dialog);
  const auto png = writeFile("sun.png", kPNG);
  const auto text = writeFile("notes.jpg", "plain words");
  dialog->answer = std::vector<std::string>{png, files.file("gone.mp4"), text};

  const Json result = call("OpenFileDialog");
  ASSERT_EQ(result["success"], true) << result.dump();
  const Json& data = result["data"];
  ASSERT_EQ(data.size(), 2u);  // the missing path is left out quietly
  EXPECT_EQ(data[0]["path"], png);
  EXPECT_EQ(data[0]["mime_type"], "image/png");
  EXPECT_EQ(data[1]["name"], "notes.jpg");
  EXPECT_EQ(data[1]["mime_type"], "text/plain; charset=utf-8");

  ASSERT_TRUE(dialog->asked);
  EXPECT_EQ(dialog->asked->title, "Select Media Files");
  ASSERT_EQ(dialog->asked->filters.size(), 3u);
  EXPECT_EQ(dialog->asked->filters[0].name, "Images and videos");
  EXPECT_EQ(dialog->asked->filters[0].patterns,
            "*.jpg;*.jpeg;*.png;*.gif;*.webp;*.bmp;*.svg;*.mp4;*.mov;*.avi;*.mkv;*.webm;*.m4v");
  EXPECT_EQ(dialog->asked->filters[1].name, "Images");
  EXPECT_EQ(dialog->asked->filters[1].patterns, "*.jpg;*.jpeg;*.png;*.gif;*.webp;*.bmp;*.svg");
  EXPECT_EQ(dialog->asked->filters[2].name, "Videos");
  EXPECT_EQ(dialog->asked->filters[2].patterns, "*.mp4;*.mov;*.avi;*.mkv;*.webm;*.m4v");

  const std::pair<Result<std::vector<std::string>>, Json> outcomes[] = {
      {std::vector<std::string>{}, {{"success", false}, {"error", "no files selected"}}},
      {std::vector<std::string>{files.file("a.png"), files.file("b.png")}, {{"success", true}, {"data", nullptr}}},
      {fail("file dialog is not available in browser mode"),
       {{"success", false}, {"error", "file dialog is not available in browser mode"}}},
  };
  for (const auto& [answer, result] : outcomes) {
    dialog->answer = answer;
    EXPECT_EQ(call("OpenFileDialog"), result);
  }
}

// The dialog's first filter, the one it opens on, lets through exactly the
// names the library takes (those the in-page picker lists): one list, not two.
TEST(MediaFilesDialog, OpensOnWhatTheLibraryTakes) {
  const auto& first = quorvel::app::mediaFilesRequest().filters.front();
  ASSERT_EQ(first.name, "Images and videos");
  const auto offered = [&](std::string name) {
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = first.patterns;
    while (!rest.empty()) {
      const auto end = std::min(rest.find(';'), rest.size());
      const auto suffix = rest.substr(1, end - 1);  // "*.jpg" -> ".jpg"
      if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
  };
  for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.gif", "e.webp", "f.bmp", "g.svg", "h.mp4", "i.MOV", "j.avi", "k.mkv",
                           "l.webm", "m.m4v", "n.txt", "o.heic", "p.tar.gz", "q.mp3", "r.jpg.zip", "noextension"}) {
    EXPECT_EQ(offered(name), quorvel::files::IsSupportedMedia(name)) << name;
  }
}

TEST_F(AppMediaTest, BrowseDirectoryListsMediaOnly) {
  writeFile("b.mp4", "");
  writeFile("a.png", kPNG);
  writeFile("notes.txt", "words");
  const Json listed = call("BrowseDirectory", {files.path()});
  ASSERT_EQ(listed["success"], true) << listed.dump();
  ASSERT_EQ(listed["data"].size(), 2u);
  EXPECT_EQ(listed["data"][0]["name"], "a.png");
  EXPECT_EQ(listed["data"][1]["name"], "b.mp4");

  fs::create_directory(files.file("empty"));
  EXPECT_EQ(call("BrowseDirectory", {files.file("empty")}), Json({{"success", true}, {"data", nullptr}}));
  const Json missing = call("BrowseDirectory", {files.file("missing")});
  EXPECT_TRUE(missing["error"].get<std::string>().starts_with("failed to read directory: ")) << missing.dump();
}

TEST_F(AppMediaTest, UploadPresignsPutsAndFinalizes) {
  const auto path = writeFile("sun.png", kPNG);
  // The first asset the service created.
  EXPECT_EQ(call("UploadLocalFile", {path}),
            Json({{"success", true}, {"data", toJson(fromJson<api::MediaAsset>(kAsset).value())}}));

  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].path, "/api/v1/media/upload/presigned/");
  EXPECT_EQ(sent[0].json(), Json({{"filename", "sun.png"}, {"content_type", "image/png"}, {"asset_type", "image"}}));

  EXPECT_EQ(sent[1].method, "PUT");
  EXPECT_EQ(sent[1].target, "/bucket/sun?sig=1");
  EXPECT_EQ(sent[1].body, kPNG);
  EXPECT_EQ(sent[1].header("Content-Type"), "image/webp");  // the presigned type, not the local one
  EXPECT_EQ(sent[1].header("Content-Length"), std::to_string(kPNG.size()));
  EXPECT_FALSE(sent[1].has("Authorization"));
  EXPECT_FALSE(sent[1].has("X-Brand-Id"));
  EXPECT_FALSE(sent[1].has("Accept"));

  EXPECT_EQ(sent[2].path, "/api/v1/media/upload/finalize/");
  EXPECT_EQ(sent[2].json(), Json({{"uploads",
                                   {{{"filename", "sun.png"},
                                     {"storage_path", "brands/3/sun.png"},
                                     {"public_url", "https://cdn.example/brands/3/sun.png"}}}}}));
  EXPECT_EQ(progressSent(), Json::array({step("sun.png", 30), step("sun.png", 70), step("sun.png", 100)}));
}

TEST_F(AppMediaTest, UploadFailuresStopWhereTheyHappen) {
  const auto png = writeFile("sun.png", kPNG);
  struct Case {
    const char* name;
    std::string path;
    std::function<void()> arrange;
    std::string errorStart;
    int events;
  };
  const Case cases[] = {
      {"missing file", files.file("gone.png"), [] {}, "failed to read file: open " + files.file("gone.png"), 0},
      {"presign refused", png,
       [&] { service.reply("POST", "/media/upload/presigned/", 402, Json{{"detail", "Storage quota exceeded"}}); },
       "failed to get upload URL: Storage quota exceeded", 0},
      {"storage refuses", png, [&] { storageStatus = 403; }, "failed to upload file: upload returned status 403", 1},
      {"storage unreachable", png,
       [&] {
         service.reply("POST", "/media/upload/presigned/", 200,
                       Json{{"upload_url", "http://127.0.0.1:1/x"}, {"content_type", "image/png"}});
       },
       "failed to upload file: upload request failed: ", 1},
      {"finalize refused", png,
       [&] { service.reply("POST", "/media/upload/finalize/", 400, Json{{"error", "Unknown storage path"}}); },
       "failed to finalize upload: Unknown storage path", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    routes();
    {
      std::lock_guard lock(mu);
      progress = Json::array();
    }
    c.arrange();
    const Json result = call("UploadLocalFile", {c.path});
    EXPECT_EQ(result["success"], false);
    EXPECT_FALSE(result.contains("data"));
    EXPECT_TRUE(result.value("error", "").starts_with(c.errorStart)) << result.dump();
    EXPECT_EQ(progressSent().size(), static_cast<std::size_t>(c.events));
  }
}

TEST_F(AppMediaTest, UploadWithoutCreatedAssetsSucceedsWithoutData) {
  service.reply("POST", "/media/upload/finalize/", 200, Json{{"success", true}, {"count", 0}});
  EXPECT_EQ(call("UploadLocalFile", {writeFile("sun.png", kPNG)}), Json({{"success", true}}));
  EXPECT_EQ(progressSent().size(), 3u);
}

// The sniffed type decides the asset type: a QuickTime movie is a video;
// content nothing recognises asks for an opaque type, which is an image.
TEST_F(AppMediaTest, SniffedTypeDecidesTheAssetType) {
  const std::string quicktime("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20);
  const std::string unknown("\0\0\0\x14" "ftypXAVC\0\0\0\0XAVC", 20);
  ASSERT_EQ(call("UploadLocalFile", {writeFile("clip.mov", quicktime)})["success"], true);
  ASSERT_EQ(call("UploadLocalFile", {writeFile("camera.mov", unknown)})["success"], true);
  const auto presigns = service.requestsTo("/media/upload/presigned/");
  ASSERT_EQ(presigns.size(), 2u);
  EXPECT_EQ(presigns[0].json(),
            Json({{"filename", "clip.mov"}, {"content_type", "video/quicktime"}, {"asset_type", "video"}}));
  EXPECT_EQ(presigns[1].json(),
            Json({{"filename", "camera.mov"}, {"content_type", "application/octet-stream"}, {"asset_type", "image"}}));
}

// HOME as the session gives it; without one (or an empty one), the account's.
TEST_F(AppMediaTest, HomeDirectoryFromTheEnvironmentOrTheAccount) {
  const char* saved = std::getenv("HOME");
  const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;
  passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  const std::string accountHome = account->pw_dir;

  ::setenv("HOME", files.path().c_str(), 1);
  EXPECT_EQ(call("GetHomeDirectory"), Json({{"success", true}, {"data", files.path()}}));
  ::setenv("HOME", "", 1);
  EXPECT_EQ(call("GetHomeDirectory"), Json({{"success", true}, {"data", accountHome}}));
  ::unsetenv("HOME");
  EXPECT_EQ(call("GetHomeDirectory"), Json({{"success", true}, {"data", accountHome}}));
  EXPECT_FALSE(operations.call("GetHomeDirectory", Json::array({"/tmp"})));  // takes no argument

  if (original) ::setenv("HOME", original->c_str(), 1);
}

// While the bytes go out the page hears how many, on the call's own thread,
// thinned out and ending with the whole size; the three steps stay as they are.
TEST_F(AppMediaTest, UploadReportsItsBytesWhileTheyGoOut) {
  // Large enough that the transfer outlasts the first interval.
  constexpr std::uint64_t size = std::uint64_t{256} << 20;
  const auto path = files.file("long.mp4");
  std::ofstream(path).close();
  fs::resize_file(path, size);
  std::vector<Json> bytes;
  bool onCallThread = true;
  const auto caller = std::this_thread::get_id();
  app.events().attach([&](std::string_view name, const Json& items) {
    if (name != "upload:bytes") return;
    onCallThread = onCallThread && std::this_thread::get_id() == caller;
    bytes.push_back(items);
    // A slow page, for the first few reports: the storage drains meanwhile,
    // so the next report is due as soon as the next bytes move.
    if (bytes.size() <= 3) std::this_thread::sleep_for(std::chrono::milliseconds(120));
  });

  ASSERT_EQ(call("UploadLocalFile", {path})["success"], true);
  ASSERT_GE(bytes.size(), 2u);
  std::uint64_t previous = 0;
  for (const auto& items : bytes) {
    ASSERT_EQ(items.size(), 1u);
    const Json& item = items[0];
    EXPECT_EQ(item["file"], "long.mp4");
    EXPECT_EQ(item["path"], path);
    EXPECT_EQ(item["total"], size);
    EXPECT_GT(item["sent"].get<std::uint64_t>(), previous);
    previous = item["sent"].get<std::uint64_t>();
  }
  EXPECT_EQ(previous, size);
  EXPECT_TRUE(onCallThread);
  EXPECT_EQ(progressSent(), Json::array({step("long.mp4", 30), step("long.mp4", 70), step("long.mp4", 100)}));
}

// The file goes from disk to storage in a stream: a large file does not
// make the process grow by its size.
TEST_F(AppMediaTest, LargeUploadsStayOutOfMemory) {
#ifdef __SANITIZE_THREAD__
  // ThreadSanitizer's shadow memory grows with every byte touched, so the
  // process's peak says nothing about the upload's own memory there.
  GTEST_SKIP() << "peak memory is not the upload's under ThreadSanitizer";
#endif
  constexpr std::uintmax_t size = std::uintmax_t{128} << 20;
  std::ofstream(files.file("big.mp4")).close();
  fs::resize_file(files.file("big.mp4"), size);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const Json result = call("UploadLocalFile", {files.file("big.mp4")});
  getrusage(RUSAGE_SELF, &after);
  ASSERT_EQ(result["success"], true) << result.dump();
  EXPECT_EQ(service.requests().at(1).bodySize, size);
  EXPECT_LT((after.ru_maxrss - before.ru_maxrss) * 1024, 32l << 20);
}

// Paths that name no plain file are refused at once, before anything is
// asked of the service: a named pipe never holds the call, a device is never
// read. A folder is browsed; anything else is no folder.
TEST_F(AppMediaTest, OnlyPlainFilesAreUploadedAndOnlyFoldersBrowsed) {
  for (const auto& special : testing::makeSpecialPaths(files.path())) {
    SCOPED_TRACE(special.kind);
    const std::string refusal = "open " + special.path + ": " + special.reason;
    EXPECT_EQ(call("UploadLocalFile", {special.path}),
              Json({{"success", false}, {"error", "failed to read file: " + refusal}}));
    if (special.kind != "folder") {
      const Json browsed = call("BrowseDirectory", {special.path});
      EXPECT_EQ(browsed["error"], "failed to read directory: open " + special.path + ": not a directory");
    }
  }
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(progressSent(), Json::array());
}

// The file uploaded is the one checked, even when its path is given to
// something else while the service presigns.
TEST_F(AppMediaTest, UploadSendsTheFileItChecked) {
  const auto path = writeFile("sun.png", kPNG);
  service.on("POST", "/media/upload/presigned/", [&](const RecordedRequest&) {
    fs::remove(path);
    ::mkfifo(path.c_str(), 0600);
    return Reply{200, Json{{"upload_url", storageURL()}, {"storage_path", "s"}, {"content_type", "image/png"}}.dump()};
  });
  ASSERT_EQ(call("UploadLocalFile", {path})["success"], true);
  EXPECT_EQ(service.requests().at(1).body, kPNG);
}

// Closing the program ends a transfer that is under way: the storage here
// takes the connection and never reads, and the call ends all the same.
TEST_F(AppMediaTest, ClosingTheProgramEndsAnUpload) {
  const int storage = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(storage, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(storage, 4), 0);
  ASSERT_EQ(::getsockname(storage, reinterpret_cast<sockaddr*>(&address), &length), 0);
  service.reply("POST", "/media/upload/presigned/", 200,
                Json{{"upload_url", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/bucket"},
                     {"content_type", "video/mp4"}});
  const auto path = files.file("long.mp4");
  std::ofstream(path).close();
  fs::resize_file(path, std::uintmax_t{64} << 20);

  std::stop_source context;
  app.startup(context.get_token());
  std::atomic<bool> sending = false;
  app.events().attach([&](std::string_view name, const Json&) {
    if (name == "upload:progress") sending = true;
  });
  std::optional<Json> result;
  std::thread upload([&] { result = call("UploadLocalFile", {path}); });
  while (!sending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The storage takes the connection and reads nothing: the socket's buffers
  // fill, then nothing moves. Stopped only once the bytes queued there hold
  // still, so the stop meets an upload that is stuck, not one in flight.
  const int stuck = ::accept(storage, nullptr, nullptr);
  ASSERT_GE(stuck, 0);
  for (int queued = -1, still = 0, polls = 0; still < 5 && polls < 1000; ++polls) {
    int now = 0;
    ASSERT_EQ(::ioctl(stuck, FIONREAD, &now), 0);
    still = now > 0 && now == queued ? still + 1 : 0;
    queued = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  context.request_stop();
  upload.join();
  ::close(stuck);
  ::close(storage);
  EXPECT_EQ(*result, Json({{"success", false}, {"error", "failed to upload file: upload request failed: cancelled"}}));
}

}  // namespace
}  // namespace quorvel::app
