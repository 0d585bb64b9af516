#include "video/ffmpeg.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "common/json_input.hpp"
#include "system/executable_search.hpp"
#include "system/process.hpp"
#include "system/regular_file.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;

// A text that does not read as a number (empty, "N/A", "12abc") reads as 0.
double readReal(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

std::int64_t readInteger(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

// "30000/1001" -> 29.97...; nothing when the text is not two parts or the
// second is not positive.
std::optional<double> readFrameRate(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
  double numerator = readReal(text.substr(0, slash));
  double denominator = readReal(text.substr(slash + 1));
  if (denominator <= 0) return std::nullopt;
  return numerator / denominator;
}

// The parts of ffprobe's report that are read; everything else is ignored.
struct ProbeStream {
  std::string CodecType;
  std::string CodecName;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::string RFrameRate;
  static constexpr auto fields() {
    return std::tuple{field("codec_type", &ProbeStream::CodecType), field("codec_name", &ProbeStream::CodecName),
                      field("width", &ProbeStream::Width), field("height", &ProbeStream::Height),
                      field("r_frame_rate", &ProbeStream::RFrameRate)};
  }
};

struct ProbeFormat {
  std::string Duration;
  std::string Size;
  std::string BitRate;
  static constexpr auto fields() {
    return std::tuple{field("duration", &ProbeFormat::Duration), field("size", &ProbeFormat::Size),
                      field("bit_rate", &ProbeFormat::BitRate)};
  }
};

struct ProbeReport {
  ProbeFormat Format;
  List<ProbeStream> Streams;
  static constexpr auto fields() {
    return std::tuple{field("format", &ProbeReport::Format), field("streams", &ProbeReport::Streams)};
  }
};

}  // namespace

SearchPlaces SearchPlaces::current() { return {system::executableDirectory(), system::searchPathVariable()}; }

Result<std::string> findBinary(std::string_view name, const SearchPlaces& places) {
  if (!places.exeDir.empty()) {
    if (auto beside = system::programIn(places.exeDir, name)) return *beside;
  }
  if (auto found = system::searchPath(name, places.pathList)) return *found;
  return fail(std::string(name) + " binary not found");
}

Result<void> Tools::Init(const SearchPlaces& places) {
  auto ffmpeg = findBinary("ffmpeg", places);
  auto ffprobe = ffmpeg ? findBinary("ffprobe", places) : Result<std::string>(std::string());
  {
    std::unique_lock lock(mu_);
    ffmpeg_ = ffmpeg.value_or("");
    ffprobe_ = ffprobe.value_or("");
  }
  if (!ffmpeg) return wrap("ffmpeg not found", ffmpeg.error());
  if (!ffprobe) return wrap("ffprobe not found", ffprobe.error());
  return {};
}

bool Tools::IsAvailable() const {
  std::shared_lock lock(mu_);
  return !ffmpeg_.empty() && !ffprobe_.empty();
}

std::string Tools::ffmpegPath() const {
  std::shared_lock lock(mu_);
  return ffmpeg_;
}

std::string Tools::ffprobePath() const {
  std::shared_lock lock(mu_);
  return ffprobe_;
}

std::string toolPathArgument(std::string_view path) {
  // ffmpeg's "file:" protocol takes the rest of the text as a plain path,
  // relative or absolute.
  return "file:" + std::string(path);
}

std::vector<std::string> inputArguments() { return {"-protocol_whitelist", "file"}; }

Result<VideoInfo> Tools::Probe(const std::string& path, std::stop_token stop) const {
  if (ffprobePath().empty()) return fail("ffprobe not initialized");
  auto file = system::RegularFile::open(path);
  if (!file) return wrap("ffprobe failed", file.error());
  return probe(*file, std::move(stop));
}

Result<VideoInfo> Tools::probe(const system::RegularFile& file, std::stop_token stop) const {
  std::string ffprobe = ffprobePath();
  if (ffprobe.empty()) return fail("ffprobe not initialized");

  // ffprobe reads the file this program opened and checked, handed over as
  // a descriptor, not whatever the path may name by now.
  std::vector<std::string> args = {"-v", "quiet"};
  for (auto& arg : inputArguments()) args.push_back(std::move(arg));
  args.insert(args.end(), {"-print_format", "json", "-show_format", "-show_streams",
                           toolPathArgument(system::passedFilePath(file))});
  system::ProcessSpec spec{ffprobe, std::move(args), 4096, file.descriptor(), kProbeTimeout};
  auto run = system::runProcess(spec, std::move(stop));
  if (!run) return wrap("ffprobe failed", run.error().cause);
  if (run->timedOut) {
    return wrap("ffprobe failed", Error{"timed out after " + std::to_string(kProbeTimeout.count()) + " s"});
  }
  if (!run->succeeded()) return wrap("ffprobe failed", Error{run->describe()});
  return detail::readProbeReport(run->stdoutText);
}

namespace detail {

Result<VideoInfo> readProbeReport(std::string_view report) {
  // The program's reader for outside JSON: a report nested past its limit
  // would otherwise be copied recursively until the stack runs out.
  auto json = parseJson(report);
  if (!json) return wrap("failed to parse ffprobe output", json.error());
  ProbeReport parsed;
  if (auto read = fromJson(*json, parsed); !read) return wrap("failed to parse ffprobe output", read.error());

  VideoInfo info;
  for (const auto& stream : parsed.Streams.value_or(std::vector<ProbeStream>{})) {
    if (stream.CodecType == "video") {
      // A later video stream (a cover picture, say) replaces an earlier one.
      info.Width = stream.Width;
      info.Height = stream.Height;
      info.Codec = stream.CodecName;
      if (auto rate = readFrameRate(stream.RFrameRate)) info.FrameRate = *rate;
    } else if (stream.CodecType == "audio") {
      info.HasAudio = true;
    }
  }
  info.DurationS = readReal(parsed.Format.Duration);
  info.FileSizeBytes = readInteger(parsed.Format.Size);
  info.FileSizeMB = static_cast<double>(info.FileSizeBytes) / kBytesPerMB;
  info.Bitrate = readInteger(parsed.Format.BitRate);
  return info;
}

}  // namespace detail

}  // namespace quorvel::video
