#pragma once
// Re-encoding a local video with ffmpeg so that it fits a platform's limits:
// H.264 at a bit rate or quality, scaled down into a box, AAC audio, the
// index at the front for streaming.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <tuple>

#include "common/error.hpp"
#include "common/record.hpp"

namespace quorvel::video {

// The compressed file, as ffprobe reads it back.
struct CompressResult {
  std::string OutputPath;
  std::int64_t FileSizeBytes = 0;
  double FileSizeMB = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  double DurationS = 0;

  static constexpr auto fields() {
    return std::tuple{field("output_path", &CompressResult::OutputPath),
                      field("file_size_bytes", &CompressResult::FileSizeBytes),
                      field("file_size_mb", &CompressResult::FileSizeMB),
                      field("width", &CompressResult::Width),
                      field("height", &CompressResult::Height),
                      field("duration_s", &CompressResult::DurationS)};
  }
};

// Takes the percentage done, 0 to 100; called on the compressing thread.
using ProgressCallback = std::function<void(double percent)>;

// Encodes `input` into `output` and blocks until ffmpeg has ended; a fired
// `stop` kills ffmpeg. maxWidth and maxHeight bound the picture (0 in either:
// no scaling); `bitrate` is an ffmpeg bit-rate text such as "11M", or empty to
// encode at constant quality `crf` (23 when 0 or less). `onProgress` may be
// empty. Two runs with the same output path never write it at the same time:
// the second waits for the first.
Result<CompressResult> Compress(std::stop_token stop, const ProgressCallback& onProgress, const std::string& input,
                                const std::string& output, std::int64_t maxWidth, std::int64_t maxHeight,
                                const std::string& bitrate, std::int64_t crf);

// The output file for an input: its name without the extension, followed by
// "_compressed.mp4", in the system's temporary folder.
std::string TempOutputPath(const std::string& input);

}  // namespace quorvel::video
