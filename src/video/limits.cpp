#include "video/limits.hpp"

namespace quorvel::video {
namespace {

// Share of the size limit a suggested bit rate aims to fill, leaving room for
// audio and the container.
constexpr double kSizeHeadroom = 0.85;

PlatformLimitTable makeTable() {
  const PlatformLimit rows[] = {
      {"instagram", 100, 90, 1080, 1920, "h264"},  {"facebook", 4096, 14400, 1920, 1080, "h264"},
      {"tiktok", 287, 600, 1080, 1920, "h264"},    {"youtube", 131072, 43200, 3840, 2160, "h264"},
      {"linkedin", 5120, 600, 1920, 1080, "h264"}, {"twitter", 512, 140, 1920, 1200, "h264"},
  };
  PlatformLimitTable table;
  for (const auto& row : rows) table.emplace(row.Platform, row);
  return table;
}

// Bits per second that fill the headroom share of the size limit over the
// video's duration; 0 when there is no duration to spread it over.
std::int64_t bitrateToFit(double maxFileSizeMB, double durationS) {
  if (!(durationS > 0)) return 0;
  double bits = maxFileSizeMB * kSizeHeadroom * 8 * 1024 * 1024 / durationS;
  // Guards the conversion: a duration close to 0 would give a rate beyond
  // any integer.
  if (!(bits < 9.2e18)) return 0;
  return static_cast<std::int64_t>(bits);  // toward zero
}

void addReason(LimitCheck& check, const char* reason) {
  check.Exceeds = true;
  if (!check.Reasons) check.Reasons.emplace();
  check.Reasons->push_back(reason);
}

}  // namespace

const PlatformLimitTable& PlatformLimits() {
  static const PlatformLimitTable table = makeTable();
  return table;
}

std::vector<LimitCheck> CheckLimits(const VideoInfo& info, const std::vector<std::string>& platforms) {
  std::vector<LimitCheck> checks;
  for (const auto& id : platforms) {
    auto found = PlatformLimits().find(id);
    if (found == PlatformLimits().end()) continue;
    const PlatformLimit& limit = found->second;

    LimitCheck check;
    check.Platform = id;
    bool tooLarge = static_cast<double>(info.FileSizeBytes) / kBytesPerMB > limit.MaxFileSizeMB;
    if (tooLarge) addReason(check, "File size too large");
    if (limit.MaxDurationS > 0 && info.DurationS > static_cast<double>(limit.MaxDurationS)) {
      addReason(check, "Duration too long");
    }
    if (info.Width > limit.MaxWidth || info.Height > limit.MaxHeight) addReason(check, "Resolution too high");

    if (check.Exceeds) {
      check.SuggestW = limit.MaxWidth;
      check.SuggestH = limit.MaxHeight;
      if (tooLarge) {
        if (auto bits = bitrateToFit(limit.MaxFileSizeMB, info.DurationS); bits > 0) {
          check.SuggestBR = formatBitrate(bits);
        }
      }
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

std::string formatBitrate(std::int64_t bitsPerSecond) {
  if (bitsPerSecond < 1'000'000) return std::to_string(bitsPerSecond / 1000) + "k";
  return std::to_string(bitsPerSecond / 1'000'000) + "M";
}

}  // namespace quorvel::video
