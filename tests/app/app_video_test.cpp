// The App's video operations, with the real tools and the App's event hub.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "support/fake_service.hpp"
#include "support/special_files.hpp"
#include "support/video_support.hpp"
#include "system/process.hpp"
#include "video/compress.hpp"
#include "video/ffmpeg.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
namespace fx = video::fixtures;

class AppVideoTest : public ::testing::Test {
 protected:
  static inline std::string tempFolder;

  // Compressed files go to the temporary folder; here that is one of the
  // test's own.
  static void SetUpTestSuite() {
    static quorvel::testing::TempDir temp;
    tempFolder = temp.path();
    ::setenv("TMPDIR", tempFolder.c_str(), 1);
  }

  quorvel::testing::TempDir home;
  App app{AppOptions{"http://127.0.0.1:9/api/v1", home.path()}};
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> events;

  void SetUp() override {
    app.events().attach([this](std::string_view name, const Json& items) {
      std::lock_guard lock(mu);
      events.emplace_back(name, items);
    });
  }
  // The compressed files; the clips made in the same folder stay.
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(tempFolder)) {
      if (entry.path().string().ends_with("_compressed.mp4")) fs::remove(entry.path());
    }
  }
  Json run(const APIResult& result) { return toJson(result); }
};

TEST_F(AppVideoTest, CompressVideoSendsProgressEventsAndTheResult) {
  fx::useRealTools(app.videoTools());
  auto reply = run(app.CompressVideo(fx::Clips::get("tall.mp4"), 1920, 1080, "", 23));
  ASSERT_TRUE(reply["success"]) << reply.dump();
  // In the run's own folder under the temporary folder, named after the input.
  const fs::path output = reply["data"]["output_path"].get<std::string>();
  EXPECT_EQ(output.filename(), "tall_compressed.mp4");
  EXPECT_EQ(output.parent_path().parent_path(), tempFolder);
  EXPECT_TRUE(output.parent_path().filename().string().starts_with("quorvel-compressed-")) << output;
  EXPECT_EQ(reply["data"]["width"], 608);  // 1080 x 1920 shrunk into 1920 x 1080, padded to even
  EXPECT_EQ(reply["data"]["height"], 1080);

  std::lock_guard lock(mu);
  ASSERT_FALSE(events.empty());
  for (const auto& [name, items] : events) {
    EXPECT_EQ(name, "ffmpeg:progress");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].is_number_float());
    EXPECT_GE(items[0].get<double>(), 0);
    EXPECT_LE(items[0].get<double>(), 100);
  }
}

TEST_F(AppVideoTest, AZeroSecondInputSendsNoEvent) {
  fx::useRealTools(app.videoTools());
  auto reply = run(app.CompressVideo(fx::Clips::get("still.png"), 0, 0, "", 23));
  ASSERT_TRUE(reply["success"]) << reply.dump();
  std::lock_guard lock(mu);
  EXPECT_TRUE(events.empty());
}

TEST_F(AppVideoTest, ProbeAndCheckLimits) {
  fx::useRealTools(app.videoTools());
  std::string clip = fx::Clips::get("wide.mp4");
  auto probe = run(app.ProbeVideo(clip));
  ASSERT_TRUE(probe["success"]) << probe.dump();
  EXPECT_EQ(probe["data"]["width"], 1920);

  auto unknown = run(app.CheckVideoLimits(clip, std::vector<std::string>{"myspace"}));
  ASSERT_TRUE(unknown["success"]) << unknown.dump();
  EXPECT_EQ(unknown["data"]["info"]["height"], 1080);
  EXPECT_TRUE(unknown["data"]["checks"].is_null());

  auto checked = run(app.CheckVideoLimits(clip, std::vector<std::string>{"instagram", "twitter"}));
  ASSERT_EQ(checked["data"]["checks"].size(), 2u);
  EXPECT_EQ(checked["data"]["checks"][0]["reasons"], Json::array({"Resolution too high"}));
  EXPECT_EQ(checked["data"]["checks"][1]["exceeds"], false);

  auto missing = run(app.CheckVideoLimits(home.file("none.mp4"), std::nullopt));
  EXPECT_EQ(missing, Json({{"success", false},
                           {"error", "ffprobe failed: open " + home.file("none.mp4") + ": no such file or directory"}}));
}

TEST_F(AppVideoTest, WithoutTheToolsVideoIsDisabled) {
  (void)app.videoTools().Init({"", ""});
  EXPECT_FALSE(app.IsFFmpegAvailable());
  EXPECT_EQ(run(app.CompressVideo(fx::Clips::get("wide.mp4"), 0, 0, "", 23)),
            Json({{"success", false}, {"error", "ffmpeg is not available"}}));
  EXPECT_EQ(run(app.ProbeVideo(fx::Clips::get("wide.mp4"))),
            Json({{"success", false}, {"error", "ffprobe not initialized"}}));
}

// Each App keeps the tools it found: one without them leaves another alone.
TEST_F(AppVideoTest, EachAppKeepsItsOwnTools) {
  fx::useRealTools(app.videoTools());
  App other{AppOptions{"http://127.0.0.1:9/api/v1", home.path()}};
  (void)other.videoTools().Init({"", ""});
  EXPECT_FALSE(other.IsFFmpegAvailable());
  EXPECT_TRUE(app.IsFFmpegAvailable());
}

TEST_F(AppVideoTest, StartupReportsMissingToolsOnStandardOutput) {
  std::string path = std::getenv("PATH");
  ::setenv("PATH", home.path().c_str(), 1);
  ::testing::internal::CaptureStdout();
  app.startup({});
  std::string printed = ::testing::internal::GetCapturedStdout();
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(printed, "ffmpeg init: ffmpeg not found: ffmpeg binary not found (video compression disabled)\n");
  EXPECT_FALSE(app.IsFFmpegAvailable());
}

TEST_F(AppVideoTest, GetPlatformVideoLimitsHasTheSixPlatforms) {
  auto reply = run(app.GetPlatformVideoLimits());
  ASSERT_TRUE(reply["success"]);
  std::vector<std::string> ids;
  for (const auto& [id, limit] : reply["data"].items()) {
    ids.push_back(id);
    EXPECT_EQ(limit["platform"], id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"facebook", "instagram", "linkedin", "tiktok", "twitter", "youtube"}));
}

// Closing the program ends the App's context, which stops a compression.
TEST_F(AppVideoTest, ClosingTheProgramStopsACompression) {
  // An ffmpeg that never ends by itself, beside the real ffprobe.
  const std::string bin = home.file("bin");
  fs::create_directories(bin);
  fs::create_symlink(fx::realTool("ffprobe"), bin + "/ffprobe");
  fx::writeStandIn(bin + "/ffmpeg", "exec sleep 60\n");
  std::stop_source context;
  app.startup(context.get_token());
  ASSERT_TRUE(app.videoTools().Init({bin, ""}));

  std::optional<APIResult> result;
  std::atomic<bool> returned = false;
  std::thread call([&] {
    result = app.CompressVideo(fx::Clips::get("silent.mp4"), 0, 0, "", 23);
    returned = true;
  });
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto encoding = [] {
    auto kids = fx::children();
    return std::any_of(kids.begin(), kids.end(), [](const fx::ProcInfo& p) { return p.name == "sleep"; });
  };
  while (!returned && !encoding() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  context.request_stop();
  call.join();
  ASSERT_FALSE(result->Success);
  EXPECT_TRUE(result->Error.starts_with("ffmpeg encoding failed: signal: killed\n")) << result->Error;
  EXPECT_TRUE(fx::children().empty());
}

// The page's Cancel stops the compressions running at that moment, and only
// those: a later run is not cancelled by it.
TEST_F(AppVideoTest, CancelCompressionStopsTheRunningCompression) {
  const std::string bin = home.file("bin");
  fs::create_directories(bin);
  fs::create_symlink(fx::realTool("ffprobe"), bin + "/ffprobe");
  fx::writeStandIn(bin + "/ffmpeg", "exec sleep 60\n");
  std::stop_source context;
  app.startup(context.get_token());
  ASSERT_TRUE(app.videoTools().Init({bin, ""}));
  app.CancelCompression();  // nothing running: nothing happens, and no later run is cancelled by it

  std::optional<APIResult> result;
  std::atomic<bool> returned = false;
  std::thread call([&] {
    result = app.CompressVideo(fx::Clips::get("silent.mp4"), 0, 0, "", 23);
    returned = true;
  });
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto encoding = [] {
    auto kids = fx::children();
    return std::any_of(kids.begin(), kids.end(), [](const fx::ProcInfo& p) { return p.name == "sleep"; });
  };
  while (!returned && !encoding() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(returned) << "the run was cancelled before it started";
  app.CancelCompression();
  call.join();
  ASSERT_FALSE(result->Success);
  EXPECT_EQ(result->Error, "compression cancelled");
  EXPECT_TRUE(fx::children().empty());

  fx::useRealTools(app.videoTools());
  EXPECT_TRUE(run(app.CompressVideo(fx::Clips::get("tall.mp4"), 0, 0, "", 23))["success"]);
}

// A named pipe called clip.mp4, a device, a socket or a folder is refused
// before ffprobe or ffmpeg runs, and the call answers at once.
TEST_F(AppVideoTest, OnlyPlainFilesAreProbedOrCompressed) {
  fx::useRealTools(app.videoTools());
  for (const auto& special : quorvel::testing::makeSpecialPaths(home.path())) {
    SCOPED_TRACE(special.kind);
    const std::string refusal = "ffprobe failed: open " + special.path + ": " + special.reason;
    EXPECT_EQ(run(app.ProbeVideo(special.path)), Json({{"success", false}, {"error", refusal}}));
    EXPECT_EQ(run(app.CheckVideoLimits(special.path, std::vector<std::string>{"tiktok"})),
              Json({{"success", false}, {"error", refusal}}));
    EXPECT_EQ(run(app.CompressVideo(special.path, 0, 0, "", 23)),
              Json({{"success", false}, {"error", "failed to probe input: " + refusal}}));
  }
  EXPECT_TRUE(fx::children().empty());
}

// Compressed copies go to a folder of the run's own: same-named inputs get
// files of their own, an upload takes its file away, a failed run leaves
// nothing, and the folder goes with the App.
TEST_F(AppVideoTest, CompressedCopiesLiveInAFolderOfTheRun) {
  quorvel::testing::FakeService service;
  service.reply("POST", "/media/upload/presigned/", 200,
                Json{{"upload_url", "http://127.0.0.1:" + std::to_string(service.port()) + "/bucket/clip"},
                     {"storage_path", "brands/1/clip.mp4"},
                     {"public_url", "https://cdn.example/clip.mp4"},
                     {"content_type", "video/mp4"}});
  service.on("PUT", "/bucket/clip", [](const quorvel::testing::RecordedRequest&) { return quorvel::testing::Reply{200, ""}; }, true);
  service.reply("POST", "/media/upload/finalize/", 201, Json{{"success", true}, {"assets", {{{"id", 9}}}}});
  auto withService = std::make_unique<App>(AppOptions{service.baseURL(), home.path()});
  withService->client().SetTokens("acc", "ref");
  fx::useRealTools(withService->videoTools());

  // Two inputs named alike, from different folders and with different extensions.
  fs::create_directories(home.file("a"));
  fs::create_directories(home.file("b"));
  fs::copy_file(fx::Clips::get("silent.mp4"), home.file("a/clip.mp4"));
  fs::copy_file(fx::Clips::get("silent.mp4"), home.file("b/clip.mov"));
  auto first = run(withService->CompressVideo(home.file("a/clip.mp4"), 0, 0, "", 23));
  auto second = run(withService->CompressVideo(home.file("b/clip.mov"), 0, 0, "", 23));
  ASSERT_TRUE(first["success"]) << first.dump();
  ASSERT_TRUE(second["success"]) << second.dump();
  const fs::path one = first["data"]["output_path"].get<std::string>();
  const fs::path two = second["data"]["output_path"].get<std::string>();
  EXPECT_EQ(one.filename(), "clip_compressed.mp4");
  EXPECT_EQ(two.filename(), "clip-2_compressed.mp4");
  const fs::path folder = one.parent_path();
  EXPECT_EQ(two.parent_path(), folder);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_GT(fs::file_size(one), 0u);
  EXPECT_GT(fs::file_size(two), 0u);

  // A failed run leaves no file behind.
  fx::writeFile(home.file("broken.mp4"), "not a video");
  EXPECT_FALSE(run(withService->CompressVideo(home.file("broken.mp4"), 0, 0, "", 23))["success"]);
  EXPECT_FALSE(fs::exists(folder / "broken_compressed.mp4"));

  // Uploaded: gone; the other stays until it is uploaded or the App ends.
  auto uploaded = run(withService->UploadLocalFile(one.string()));
  ASSERT_TRUE(uploaded["success"]) << uploaded.dump();
  EXPECT_FALSE(fs::exists(one)) << one;
  EXPECT_TRUE(fs::exists(two));
  // Files of the user's own are never removed by an upload.
  ASSERT_TRUE(run(withService->UploadLocalFile(home.file("a/clip.mp4")))["success"]);
  EXPECT_TRUE(fs::exists(home.file("a/clip.mp4")));

  withService.reset();
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace quorvel::app
