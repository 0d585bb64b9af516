/*
 * Checks, without running any program, whether a video fits a platform's limits and what is
 * suggested when it does not. Made-up VideoInfo values go through CheckLimits(), and the answers
 * are compared as the JSON the page gets. Further tests cover the order of the answers, the
 * bitrate text and the complete table of limits.
 */
#include <gtest/gtest.h>

#include "video/limits.hpp"

namespace quorvel::video {
namespace {

// FileSizeMB is not filled in, so the size cases rest on the byte count.
VideoInfo video(std::int64_t bytes, double seconds, std::int64_t width, std::int64_t height) {
  VideoInfo info;
  info.FileSizeBytes = bytes;
  info.DurationS = seconds;
  info.Width = width;
  info.Height = height;
  return info;
}

// Binary megabytes, the unit of the limits: 100 * MB is exactly Instagram's 100.0 and still
// passes.
constexpr std::int64_t MB = 1024 * 1024;

struct CheckCase {
  const char* name;
  VideoInfo info;
  const char* platform;
  Json expected;  // the check as the page receives it
};

class CheckLimitsTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckLimitsTest, GivesReasonsAndSuggestions) {
  const auto& c = GetParam();
  auto checks = CheckLimits(c.info, {c.platform});
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(toJson(checks[0]), c.expected);
}

// Null reasons stand for a video that fits and also set "exceeds" to false. A braced list of texts
// becomes a JSON array, even with a single text in it.
Json check(const char* platform, Json reasons, int width, int height, const char* bitrate) {
  return Json{{"platform", platform},          {"exceeds", !reasons.is_null()}, {"reasons", reasons},
              {"suggest_width", width},        {"suggest_height", height},     {"suggest_bitrate", bitrate}};
}

// The suggested size is the platform's own box, even if the picture was not the problem. A bitrate
// appears only when the file is too large and the duration is known. The numbers agree with 85
// percent of the size limit spread over the duration: 100 MB is 838,860,800 bits, over 60 seconds
// 13,981,013 a second, and 85 percent of that is 11,883,861, cut to "11M".
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, CheckLimitsTest,
    ::testing::Values(
        CheckCase{"TooLargeAndTooWideForInstagram", video(157'286'400, 60, 1920, 1080), "instagram",
                  check("instagram", {"File size too large", "Resolution too high"}, 1080, 1920, "11M")},
        CheckCase{"FineForFacebook", video(157'286'400, 60, 1920, 1080), "facebook",
                  check("facebook", nullptr, 0, 0, "")},
        CheckCase{"TooLargeAndTooLongForTwitter", video(600 * MB, 300, 1280, 720), "twitter",
                  check("twitter", {"File size too large", "Duration too long"}, 1920, 1200, "12M")},
        CheckCase{"LongAndLargeGivesKilobits", video(513 * MB, 4000, 1280, 720), "twitter",
                  check("twitter", {"File size too large", "Duration too long"}, 1920, 1200, "912k")},
        CheckCase{"OnlyTooLongSuggestsNoBitrate", video(10 * MB, 100, 1080, 1920), "instagram",
                  check("instagram", {"Duration too long"}, 1080, 1920, "")},
        CheckCase{"TooLargeWithoutDurationSuggestsNoBitrate", video(200 * MB, 0, 1080, 1920), "instagram",
                  check("instagram", {"File size too large"}, 1080, 1920, "")},
        CheckCase{"ExactlyAtEveryLimitPasses", video(100 * MB, 90, 1080, 1920), "instagram",
                  check("instagram", nullptr, 0, 0, "")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckLimits, KeepsTheGivenOrderAndDropsUnknownIds) {
  // Four ids give three answers: the repeated one is answered twice, and the unknown one is left
  // out without an error.
  auto checks = CheckLimits(video(MB, 10, 640, 480), {"instagram", "myspace", "instagram", "tiktok"});
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].Platform, "instagram");
  EXPECT_EQ(checks[1].Platform, "instagram");
  EXPECT_EQ(checks[2].Platform, "tiktok");
  EXPECT_TRUE(CheckLimits(video(MB, 10, 640, 480), {}).empty());
}

TEST(FormatBitrate, CutsToKilobitsOrMegabits) {
  // Digits are cut off, never rounded up, so 999,999 stays "999k" and 999 becomes "0k". Megabits
  // start at exactly 1,000,000.
  const std::pair<std::int64_t, const char*> cases[] = {
      {11'883'861, "11M"}, {3'410'668, "3M"}, {999'999, "999k"}, {1'000'000, "1M"}, {912'697, "912k"}, {999, "0k"}};
  for (const auto& [bits, text] : cases) EXPECT_EQ(formatBitrate(bits), text) << bits;
}

TEST(PlatformLimits, HoldsExactlyTheSixPlatforms) {
  // The whole table is compared, so adding a platform or changing a limit needs the same change
  // here.
  Json expected = Json::parse(R"({
    "facebook":  {"platform":"facebook", "max_file_size_mb":4096.0,  "max_duration_s":14400,"max_width":1920,"max_height":1080,"prefer_codec":"h264"},
    "instagram": {"platform":"instagram","max_file_size_mb":100.0,   "max_duration_s":90,   "max_width":1080,"max_height":1920,"prefer_codec":"h264"},
    "linkedin":  {"platform":"linkedin", "max_file_size_mb":5120.0,  "max_duration_s":600,  "max_width":1920,"max_height":1080,"prefer_codec":"h264"},
    "tiktok":    {"platform":"tiktok",   "max_file_size_mb":287.0,   "max_duration_s":600,  "max_width":1080,"max_height":1920,"prefer_codec":"h264"},
    "twitter":   {"platform":"twitter",  "max_file_size_mb":512.0,   "max_duration_s":140,  "max_width":1920,"max_height":1200,"prefer_codec":"h264"},
    "youtube":   {"platform":"youtube",  "max_file_size_mb":131072.0,"max_duration_s":43200,"max_width":3840,"max_height":2160,"prefer_codec":"h264"}
  })");
  EXPECT_EQ(toJson(PlatformLimits()), expected);
}

}  // namespace
}  // namespace quorvel::video
