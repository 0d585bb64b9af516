#pragma once
// What each platform accepts of a video, and the check of a probed video
// against the platforms a post goes to.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/record.hpp"
#include "video/ffmpeg.hpp"

namespace quorvel::video {

struct PlatformLimit {
  std::string Platform;
  double MaxFileSizeMB = 0;       // in units of 1,048,576 bytes
  std::int64_t MaxDurationS = 0;  // 0: no limit
  std::int64_t MaxWidth = 0;      // as stored in the file, not an orientation
  std::int64_t MaxHeight = 0;
  std::string PreferCodec;

  static constexpr auto fields() {
    return std::tuple{field("platform", &PlatformLimit::Platform),
                      field("max_file_size_mb", &PlatformLimit::MaxFileSizeMB),
                      field("max_duration_s", &PlatformLimit::MaxDurationS),
                      field("max_width", &PlatformLimit::MaxWidth),
                      field("max_height", &PlatformLimit::MaxHeight),
                      field("prefer_codec", &PlatformLimit::PreferCodec)};
  }
};

// One platform's verdict on a video, with what would bring it within limits.
struct LimitCheck {
  std::string Platform;
  bool Exceeds = false;
  List<std::string> Reasons;  // in the order the limits are tested; null when none
  std::int64_t SuggestW = 0;  // 0 when nothing is exceeded
  std::int64_t SuggestH = 0;
  std::string SuggestBR;  // a bit-rate text such as "11M" or "912k"; empty when none

  static constexpr auto fields() {
    return std::tuple{field("platform", &LimitCheck::Platform),
                      field("exceeds", &LimitCheck::Exceeds),
                      field("reasons", &LimitCheck::Reasons),
                      field("suggest_width", &LimitCheck::SuggestW),
                      field("suggest_height", &LimitCheck::SuggestH),
                      field("suggest_bitrate", &LimitCheck::SuggestBR)};
  }
};

using PlatformLimitTable = std::map<std::string, PlatformLimit>;

// The six platforms' limits, keyed by platform id. Fixed for the program's life.
const PlatformLimitTable& PlatformLimits();

// One entry per known id of `platforms`, in the given order (a repeated id
// gives a repeated entry); unknown ids are left out.
std::vector<LimitCheck> CheckLimits(const VideoInfo& info, const std::vector<std::string>& platforms);

// 11883861 -> "11M", 999999 -> "999k".
std::string formatBitrate(std::int64_t bitsPerSecond);

}  // namespace quorvel::video
