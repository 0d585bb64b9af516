#pragma once
// Re-encoding a local video with ffmpeg so that it fits a platform's limits:
// H.264 at a bit rate or quality, scaled down into a box, AAC audio, the
// index at the front for streaming. The run itself is `Tools::Compress`.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <tuple>

#include "common/error.hpp"
#include "common/record.hpp"
#include "video/ffmpeg.hpp"

namespace quorvel::video {

// The output file for an input: its name without the extension, followed by
// "_compressed.mp4", in the system's temporary folder.
std::string TempOutputPath(const std::string& input);

}  // namespace quorvel::video
