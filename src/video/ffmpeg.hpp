#pragma once
// Finding the ffmpeg and ffprobe tools, and probing a video with ffprobe.
//
// A `Tools` object keeps the two paths: `Init` looks for both tools once at
// start-up; everything else only reads them. Its owner (the App) has one of
// its own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.hpp"
#include "common/record.hpp"

namespace quorvel::system {
class RegularFile;
}

namespace quorvel::video {

// Sizes in MB are in units of 1024 × 1024 bytes.
inline constexpr double kBytesPerMB = 1024.0 * 1024.0;

// ffprobe is killed when it takes longer than this on one file; a real file
// is read in well under a second.
inline constexpr std::chrono::seconds kProbeTimeout{30};

// What a probe reports about a video.
struct VideoInfo {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  double DurationS = 0;
  std::int64_t Bitrate = 0;  // overall, in bits per second
  std::string Codec;
  std::int64_t FileSizeBytes = 0;
  double FileSizeMB = 0;  // FileSizeBytes / 1,048,576
  double FrameRate = 0;
  bool HasAudio = false;

  static constexpr auto fields() {
    return std::tuple{field("width", &VideoInfo::Width),
                      field("height", &VideoInfo::Height),
                      field("duration_s", &VideoInfo::DurationS),
                      field("bitrate", &VideoInfo::Bitrate),
                      field("codec", &VideoInfo::Codec),
                      field("file_size_bytes", &VideoInfo::FileSizeBytes),
                      field("file_size_mb", &VideoInfo::FileSizeMB),
                      field("frame_rate", &VideoInfo::FrameRate),
                      field("has_audio", &VideoInfo::HasAudio)};
  }
};

// Where the tools are looked for: the program's own folder first, then the
// executable search path.
struct SearchPlaces {
  std::string exeDir;    // empty when unknown
  std::string pathList;  // the search path, entries separated by ':' (';' on Windows)

  // This program's folder and the PATH of its environment.
  static SearchPlaces current();
};

// The tool beside the program if there is one, else the first executable of
// that name on the search path.
Result<std::string> findBinary(std::string_view name, const SearchPlaces& places = SearchPlaces::current());

// How a file path is handed to ffmpeg and ffprobe: so that it can only be
// read as a local file, never as an option ("-i") or a protocol ("pipe:0",
// "concat:a|b", "http://...").
std::string toolPathArgument(std::string_view path);

// What precedes an input of ffmpeg and ffprobe: inputs are opened as local
// files only, so that a file's content cannot lead them to a network
// address or another protocol (a playlist naming http:// parts).
std::vector<std::string> inputArguments();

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

class Tools {
 public:
  // Finds both tools and keeps their paths. ffprobe is only looked for when
  // ffmpeg was found.
  Result<void> Init(const SearchPlaces& places = SearchPlaces::current());

  // Both tools were found.
  bool IsAvailable() const;
  // Empty when the tool was not found (or not looked for).
  std::string ffmpegPath() const;
  std::string ffprobePath() const;

  // Runs ffprobe on the file, which must be a regular file (a named pipe,
  // a device or a folder is refused before ffprobe runs). The stop token
  // kills ffprobe when it fires, and so does kProbeTimeout.
  Result<VideoInfo> Probe(const std::string& path, std::stop_token stop = {}) const;

  // Encodes `input` (a regular file, as for Probe) into `output` and blocks
  // until ffmpeg has ended; a fired `stop` kills ffmpeg. The input is opened
  // once and that very file is probed and encoded. maxWidth and maxHeight bound the picture (0 in
  // either: no scaling); `bitrate` is an ffmpeg bit-rate text such as "11M",
  // or empty to encode at constant quality `crf` (23 when 0 or less).
  // `onProgress` may be empty. Two runs with the same output path never write
  // it at the same time, whichever `Tools` they run on: the second waits for
  // the first. (compress.cpp)
  Result<CompressResult> Compress(std::stop_token stop, const ProgressCallback& onProgress, const std::string& input,
                                  const std::string& output, std::int64_t maxWidth, std::int64_t maxHeight,
                                  const std::string& bitrate, std::int64_t crf) const;

 private:
  // ffprobe on a file already opened.
  Result<VideoInfo> probe(const system::RegularFile& file, std::stop_token stop) const;

  // Written by Init, read by every operation, possibly from several threads
  // at once.
  mutable std::shared_mutex mu_;
  std::string ffmpeg_;
  std::string ffprobe_;
};

namespace detail {
// Reads ffprobe's JSON report (-print_format json -show_format -show_streams).
Result<VideoInfo> readProbeReport(std::string_view report);
}  // namespace detail

}  // namespace quorvel::video
