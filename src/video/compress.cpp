#include "video/compress.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "system/process.hpp"
#include "system/regular_file.hpp"
#include "video/ffmpeg.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultCrf = 23;
// How much of ffmpeg's error output a failure carries.
constexpr std::size_t kErrorTailBytes = 500;

// Serialises the runs that write one output file. Entries live only while a
// run holds or awaits them.
class OutputLocks {
  struct Entry {
    std::mutex mu;
    int users = 0;  // runs holding or waiting for `mu`; guarded by OutputLocks::mu_
  };
  std::mutex mu_;
  std::map<std::string, Entry> entries_;

 public:
  // Holds the lock of one output file for as long as it lives.
  class Hold {
   public:
    Hold(OutputLocks& owner, const std::string& key) : owner_(owner) {
      {
        std::lock_guard lock(owner_.mu_);
        entry_ = owner_.entries_.try_emplace(key).first;
        ++entry_->second.users;
      }
      entry_->second.mu.lock();
    }
    ~Hold() {
      entry_->second.mu.unlock();
      std::lock_guard lock(owner_.mu_);
      if (--entry_->second.users == 0) owner_.entries_.erase(entry_);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    OutputLocks& owner_;
    std::map<std::string, Entry>::iterator entry_;
  };
};

OutputLocks& outputLocks() {
  static OutputLocks instance;
  return instance;
}

// One spelling per file, so "out.mp4" and "./out.mp4" share a lock.
std::string lockKey(const std::string& path) {
  std::error_code ec;
  auto absolute = fs::absolute(path, ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// Shrinks the picture into the box keeping its aspect ratio (never enlarging
// it), then pads it to even dimensions as H.264 requires.
std::string scaleFilter(std::int64_t maxWidth, std::int64_t maxHeight) {
  return "scale=min(" + std::to_string(maxWidth) + "\\,iw):min(" + std::to_string(maxHeight) +
         "\\,ih):force_original_aspect_ratio=decrease,pad=ceil(iw/2)*2:ceil(ih/2)*2";
}

// `input` is the path by which ffmpeg reads the file handed to it
// (system::passedFilePath).
std::vector<std::string> encodeArguments(const VideoInfo& in, const std::string& input, const std::string& output, std::int64_t maxWidth,
                                         std::int64_t maxHeight, const std::string& bitrate, std::int64_t crf) {
  std::vector<std::string> args = inputArguments();
  args.insert(args.end(), {"-i", toolPathArgument(input), "-y", "-progress", "pipe:1", "-nostats",
                           "-c:v", "libx264", "-preset", "medium"});
  if (!bitrate.empty()) {
    args.insert(args.end(), {"-b:v", bitrate, "-maxrate", bitrate, "-bufsize", bitrate});
  } else {
    args.insert(args.end(), {"-crf", std::to_string(crf > 0 ? crf : kDefaultCrf)});
  }
  bool outsideBox = in.Width > maxWidth || in.Height > maxHeight;
  if (maxWidth > 0 && maxHeight > 0 && outsideBox) {
    args.insert(args.end(), {"-vf", scaleFilter(maxWidth, maxHeight)});
  }
  if (in.HasAudio) {
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k"});
  } else {
    args.push_back("-an");
  }
  args.insert(args.end(), {"-movflags", "+faststart", toolPathArgument(output)});
  return args;
}

// The value of the first "out_time_us=<digits>" in a progress line; "N/A"
// and values beyond 64 bits give nothing.
std::optional<std::int64_t> progressMicroseconds(std::string_view line) {
  constexpr std::string_view key = "out_time_us=";
  for (auto at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
    std::string_view rest = line.substr(at + key.size());
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    if (digits == 0) continue;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, value);
    if (ec != std::errc{}) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::int64_t durationMicroseconds(double seconds) {
  double us = seconds * 1'000'000;
  if (!(us > 0)) return 0;
  if (!(us < 9.2e18)) return INT64_MAX;
  return static_cast<std::int64_t>(us);  // toward zero
}

std::string lastBytes(const std::string& text, std::size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace

std::string TempOutputPath(const std::string& input) {
  // The last element of the path, as written (trailing separators aside).
  std::string_view name = input;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);

  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = P_tmpdir;  // the system's default when TMPDIR names no folder
  return (temp / (std::string(name) + "_compressed.mp4")).string();
}

Result<CompressResult> Tools::Compress(std::stop_token stop, const ProgressCallback& onProgress,
                                       const std::string& input, const std::string& output, std::int64_t maxWidth,
                                       std::int64_t maxHeight, const std::string& bitrate, std::int64_t crf) const {
  std::string ffmpeg = ffmpegPath();
  if (ffmpeg.empty()) return fail("ffmpeg not initialized");

  auto file = system::RegularFile::open(input);
  if (!file) return wrap("failed to probe input", wrap("ffprobe failed", file.error()).error());
  auto in = probe(*file, stop);
  if (!in) return wrap("failed to probe input", in.error());

  system::ProcessSpec spec{ffmpeg, encodeArguments(*in, system::passedFilePath(*file), output, maxWidth, maxHeight, bitrate, crf), kErrorTailBytes,
                           file->descriptor()};
  const std::int64_t total = durationMicroseconds(in->DurationS);
  auto onLine = [&](std::string_view line) {
    auto done = progressMicroseconds(line);
    if (!done || total <= 0 || !onProgress) return;
    double percent = static_cast<double>(*done) / static_cast<double>(total) * 100;
    onProgress(percent > 100 ? 100 : percent);
  };

  // From here until the result is read back, this run owns the output file.
  OutputLocks::Hold owner(outputLocks(), lockKey(output));
  auto run = system::runProcess(spec, stop, onLine);
  if (!run) {
    if (run.error().stage == system::StartError::Stage::Pipe) return wrap("failed to create stdout pipe", run.error().cause);
    return wrap("failed to start ffmpeg", run.error().cause);
  }
  if (!run->succeeded()) {
    return fail("ffmpeg encoding failed: " + run->describe() + "\n" + lastBytes(run->stderrTail, kErrorTailBytes));
  }

  auto out = Probe(output, stop);
  if (!out) return wrap("failed to probe output", out.error());
  return CompressResult{.OutputPath = output,
                        .FileSizeBytes = out->FileSizeBytes,
                        .FileSizeMB = out->FileSizeMB,
                        .Width = out->Width,
                        .Height = out->Height,
                        .DurationS = out->DurationS};
}

}  // namespace quorvel::video
