// ffprobe's JSON report as the video tools read it. Whatever the report says,
// the numbers handed on are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "video/ffmpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto info = quorvel::video::detail::readProbeReport(std::string_view(reinterpret_cast<const char*>(data), size));
  if (info && !(std::isfinite(info->DurationS) && std::isfinite(info->FrameRate) && std::isfinite(info->FileSizeMB)))
    std::abort();
  return 0;
}
