/*
 * Checks how a media file becomes a VideoInfo. The ProbeTest cases run the real ffprobe on
 * generated clips, oddly named files and things that are no video. The ProbeReport cases skip the
 * program and hand JSON text straight to detail::readProbeReport(), which reaches odd rates and
 * broken reports that real clips would hardly produce. The last test fixes the JSON sent for a
 * VideoInfo.
 */
#include <gtest/gtest.h>

#include <optional>

#include "video/ffmpeg.hpp"
#include "support/video_support.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;

class ProbeTest : public ::testing::Test {
 protected:
  Tools tools;
  void SetUp() override { fx::useRealTools(tools); }
};

// What a clip must report. An empty frameRate means the rate is not checked for that clip.
struct ClipFacts {
  const char* clip;
  std::int64_t width, height;
  const char* codec;
  bool hasAudio;
  std::optional<double> frameRate;
};

TEST_F(ProbeTest, ReadsRealClips) {
  const ClipFacts cases[] = {
      {"wide.mp4", 1920, 1080, "h264", true, 2.0},
      {"silent.mp4", 1280, 720, "h264", false, 2.0},
      {"tall.mp4", 1080, 1920, "h264", true, 2.0},
      // The cover picture is the last video stream, so it is what is reported.
      {"cover.mp4", 320, 240, "png", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    std::string path = fx::Clips::get(c.clip);
    auto info = tools.Probe(path);
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->Width, c.width);
    EXPECT_EQ(info->Height, c.height);
    EXPECT_EQ(info->Codec, c.codec);
    EXPECT_EQ(info->HasAudio, c.hasAudio);
    if (c.frameRate) {
      EXPECT_DOUBLE_EQ(info->FrameRate, *c.frameRate);
    }
    // The tolerance is there because the duration comes from the encoded file and need not be
    // exactly two seconds.
    EXPECT_NEAR(info->DurationS, 2.0, 0.1);
    auto size = static_cast<std::int64_t>(fs::file_size(path));
    EXPECT_EQ(info->FileSizeBytes, size);
    EXPECT_DOUBLE_EQ(info->FileSizeMB, static_cast<double>(size) / 1048576);
    EXPECT_GT(info->Bitrate, 0);
  }
}

// Names that ffprobe would otherwise take for an option or a protocol are
// read as the local files they are.
TEST_F(ProbeTest, ReadsAnyFileNameAsAFile) {
  quorvel::testing::TempDir dir;
  auto previous = fs::current_path();
  // The bare names have to be relative to the folder holding the copies. The checks in the loop
  // are EXPECTs, so a failed one does not skip restoring the working folder afterwards.
  fs::current_path(dir.path());
  for (const char* name : {"-version", "pipe:0", "concat:a.mp4|b.mp4", "http:x.mp4"}) {
    fs::copy_file(fx::Clips::get("wide.mp4"), name);
    auto relative = tools.Probe(name);
    auto absolute = tools.Probe(dir.file(name));
    // A width of 1920 shows that the copied clip itself was read. The first half of the condition
    // keeps a failed probe from being dereferenced.
    EXPECT_TRUE(relative && relative->Width == 1920) << name << ": " << (relative ? "" : relative.error().message);
    EXPECT_TRUE(absolute && absolute->Width == 1920) << name << ": " << (absolute ? "" : absolute.error().message);
  }
  fs::current_path(previous);
}

TEST_F(ProbeTest, FailsOnWhatIsNoVideo) {
  quorvel::testing::TempDir dir;
  fx::writeFile(dir.file("notes.mp4"), "not a video at all");
  // The text file gets as far as ffprobe, which exits with 1. The missing file and the folder fail
  // when they are opened, so their errors give the path and the reason instead of an exit status.
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("notes.mp4"), "ffprobe failed: exit status 1"},
      {dir.file("missing.mp4"), "ffprobe failed: open " + dir.file("missing.mp4") + ": no such file or directory"},
      {dir.path(), "ffprobe failed: open " + dir.path() + ": is a directory"},
  };
  for (const auto& [path, error] : cases) {
    auto info = tools.Probe(path);
    ASSERT_FALSE(info) << path;
    EXPECT_EQ(info.error().message, error) << path;
  }
}

// The reading rules, on reports written out by hand.
TEST(ProbeReport, ReadsFrameRatesAndTexts) {
  // Builds a report with one video stream per rate, in the given order, and returns the rate that
  // remains at the end. A report that fails to parse gives -1, which matches none of the expected
  // rates.
  auto frameRateAfter = [](std::vector<const char*> rates) {
    Json streams = Json::array();
    for (const char* rate : rates) streams.push_back({{"codec_type", "video"}, {"r_frame_rate", rate}});
    auto info = detail::readProbeReport(Json{{"streams", streams}}.dump());
    EXPECT_TRUE(info) << info.error().message;
    return info ? info->FrameRate : -1;
  };
  EXPECT_NEAR(frameRateAfter({"30000/1001"}), 29.97, 0.001);
  EXPECT_DOUBLE_EQ(frameRateAfter({"25/1"}), 25);
  EXPECT_DOUBLE_EQ(frameRateAfter({"0/0"}), 0);
  // A later stream whose rate does not divide leaves the earlier rate.
  EXPECT_DOUBLE_EQ(frameRateAfter({"25/1", "0/0"}), 25);
  // A rate needs exactly two parts around one slash. "25" has one and "1/2/3" has three, so
  // neither replaces the earlier 25.
  EXPECT_DOUBLE_EQ(frameRateAfter({"25/1", "25"}), 25);
  EXPECT_DOUBLE_EQ(frameRateAfter({"25/1", "1/2/3"}), 25);
  // A part that does not read counts as 0.
  EXPECT_DOUBLE_EQ(frameRateAfter({"25/1", "N/A/"}), 25);
  // "x" counts as 0, and 0/2 is a valid division, so its result replaces the 25. That differs from
  // "0/0", which cannot be divided and changes nothing.
  EXPECT_DOUBLE_EQ(frameRateAfter({"25/1", "x/2"}), 0);

  // The numbers arrive as texts, and one that does not read becomes 0 without failing the report.
  // With no video stream the width stays 0 and the codec empty, while the audio stream is still
  // noticed.
  auto info = detail::readProbeReport(R"({
    "format": {"duration": "N/A", "size": "1048576", "bit_rate": ""},
    "streams": [{"codec_type": "audio", "codec_name": "aac"}, {"codec_type": "data"}]
  })");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->FileSizeBytes, 1048576);
  EXPECT_DOUBLE_EQ(info->FileSizeMB, 1.0);
  EXPECT_EQ(info->DurationS, 0);
  EXPECT_EQ(info->Bitrate, 0);
  EXPECT_TRUE(info->HasAudio);
  EXPECT_EQ(info->Width, 0);
  EXPECT_EQ(info->Codec, "");
}

TEST(ProbeReport, RejectsWhatIsNotTheReport) {
  // Nothing at all, JSON that breaks off, valid JSON that is no object, and a field of the wrong
  // type. All must come back as an error with the same opening words; the rest of the message is
  // left open.
  for (const char* report : {"", "{\"streams\": [", "[1, 2]", R"({"streams": [{"width": "wide"}]})"}) {
    auto info = detail::readProbeReport(report);
    ASSERT_FALSE(info) << report;
    EXPECT_TRUE(info.error().message.starts_with("failed to parse ffprobe output: ")) << info.error().message;
  }
}

TEST(VideoInfo, IsSentWithItsKeys) {
  // The values go in by position, with the bitrate before the codec and the frame rate after the
  // sizes. The 25 is sent as 25.0 because the field is a floating-point number.
  VideoInfo info{1920, 1080, 2.5, 800000, "h264", 1048576, 1.0, 25, true};
  EXPECT_EQ(toJson(info).dump(),
            R"({"width":1920,"height":1080,"duration_s":2.5,"bitrate":800000,"codec":"h264",)"
            R"("file_size_bytes":1048576,"file_size_mb":1.0,"frame_rate":25.0,"has_audio":true})");
}

}  // namespace
}  // namespace quorvel::video
