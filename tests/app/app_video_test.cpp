// The App's video operations, with the real tools and the App's event hub.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "support/video_support.hpp"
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
  EXPECT_EQ(reply["data"]["output_path"], tempFolder + "/tall_compressed.mp4");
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
  EXPECT_EQ(missing, Json({{"success", false}, {"error", "ffprobe failed: exit status 1"}}));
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
  std::string input = fx::Clips::get("wide.mp4");
  std::stop_source context;
  ::testing::internal::CaptureStdout();
  app.startup(context.get_token());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The output is a pipe nobody reads: ffmpeg blocks on it until killed.
  ASSERT_EQ(::mkfifo(video::TempOutputPath(input).c_str(), 0600), 0);

  std::optional<APIResult> result;
  std::atomic<bool> returned = false;
  std::thread call([&] {
    result = app.CompressVideo(input, 0, 0, "", 23);
    returned = true;
  });
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto ffmpegRunning = [] {
    auto kids = fx::children();
    return std::any_of(kids.begin(), kids.end(), [](const fx::ProcInfo& p) { return p.name == "ffmpeg"; });
  };
  while (!returned && !ffmpegRunning() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  context.request_stop();
  call.join();
  ASSERT_FALSE(result->Success);
  EXPECT_TRUE(result->Error.starts_with("ffmpeg encoding failed: signal: killed\n")) << result->Error;
  EXPECT_TRUE(fx::children().empty());
}

}  // namespace
}  // namespace quorvel::app
