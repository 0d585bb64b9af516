#pragma once
// Finding the ffmpeg and ffprobe tools, and probing a video with ffprobe.
//
// Init looks for both tools once at start-up and keeps their paths in two
// process-wide slots; everything else only reads them.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>

#include "common/error.hpp"
#include "common/record.hpp"

namespace quorvel::video {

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
  std::string pathList;  // the search path, entries separated by ':'

  // This program's folder and the PATH of its environment.
  static SearchPlaces current();
};

// Finds both tools and fills the slots. ffprobe is only looked for when
// ffmpeg was found.
Result<void> Init();
Result<void> Init(const SearchPlaces& places);

// Both tools were found.
bool IsAvailable();
// The slots; empty when the tool was not found (or not looked for).
std::string ffmpegPath();
std::string ffprobePath();

// The tool beside the program if there is one, else the first executable of
// that name on the search path.
Result<std::string> findBinary(std::string_view name, const SearchPlaces& places = SearchPlaces::current());
// The path exists and is not a folder.
bool isExecutable(const std::string& path);

// Runs ffprobe on the file. The stop token kills ffprobe when it fires.
Result<VideoInfo> Probe(const std::string& path, std::stop_token stop = {});

// How a file path is handed to ffmpeg and ffprobe: so that it can only be
// read as a local file, never as an option ("-i") or a protocol ("pipe:0",
// "concat:a|b", "http://...").
std::string toolPathArgument(std::string_view path);

namespace detail {
// Reads ffprobe's JSON report (-print_format json -show_format -show_streams).
Result<VideoInfo> readProbeReport(std::string_view report);
}  // namespace detail

}  // namespace quorvel::video
