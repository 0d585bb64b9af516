// ffmpeg and ffprobe, when the machine has them: video thumbnails, the size
// of a picture, and the demo clips. Run without a shell, with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::service {

// The executable of that name on PATH, if any.
std::optional<std::filesystem::path> findOnPath(const std::string& name);

struct ProcessResult {
  bool started = false;
  int exitCode = -1;      // -1 when killed or not started
  std::string output;     // standard output (standard error is discarded)
};

// Runs argv[0] (looked up on PATH) with the arguments as given; stdin is
// /dev/null. A process that outlives the limit is killed.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::seconds limit);

class MediaTools {
 public:
  MediaTools();  // looks for ffmpeg and ffprobe on PATH
  bool hasFfmpeg() const { return ffmpeg_.has_value(); }

  // Writes the first frame of the video as a JPEG at most 480 px wide.
  bool videoThumbnail(const std::filesystem::path& video, const std::filesystem::path& jpeg) const;

  // Width and height of the first video stream (images included).
  std::optional<std::pair<int, int>> pictureSize(const std::filesystem::path& file) const;

  // A short clip with sound for the demo data, and its first frame as a
  // JPEG, made by one ffmpeg run. `pattern` is a lavfi source, with options
  // of its own or without ("gradients=c0=0x8B5CF6:c1=0xF59E0B", "testsrc2").
  bool makeDemoClip(const std::filesystem::path& mp4, const std::filesystem::path& jpeg, int width,
                    int height, int seconds, const std::string& pattern) const;

 private:
  std::optional<std::filesystem::path> ffmpeg_;
  std::optional<std::filesystem::path> ffprobe_;
};

// "16:9", "1:1", "4:5", ... or the reduced ratio when it is none of the usual.
std::string aspectRatio(int width, int height);

}  // namespace quorvel::service
