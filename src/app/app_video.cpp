// Video tools for the page: availability, probing, the limit check,
// compression with progress events, and the limits table.
#include <cstdio>
#include <mutex>
#include <stop_token>

#include "app/app.hpp"
#include "video/compress.hpp"
#include "video/ffmpeg.hpp"
#include "video/limits.hpp"

namespace quorvel::app {

// A failure is printed and goes no further, so the program starts without ffmpeg; CompressVideo
// asks IsAvailable on each call.
void App::initVideoTools() {
  if (auto ready = videoTools_.Init(); !ready) {
    std::printf("ffmpeg init: %s (video compression disabled)\n", ready.error().message.c_str());
    std::fflush(stdout);
  }
}

bool App::IsFFmpegAvailable() { return videoTools_.IsAvailable(); }

APIResult App::ProbeVideo(const std::string& path) { return envelope(videoTools_.Probe(path, stop_)); }

APIResult App::CheckVideoLimits(const std::string& path, const List<std::string>& platforms) {
  auto info = videoTools_.Probe(path, stop_);
  if (!info) return failure(info.error());
  auto checks = video::CheckLimits(*info, platforms.value_or(std::vector<std::string>{}));
  Json data = Json::object();
  data["info"] = toJson(*info);
  // With no checks the page gets null, not an empty list.
  data["checks"] = checks.empty() ? Json(nullptr) : toJson(checks);
  return succeed(data);
}

APIResult App::CompressVideo(const std::string& input, std::int64_t maxWidth, std::int64_t maxHeight,
                             const std::string& bitrate, std::int64_t crf) {
  if (!videoTools_.IsAvailable()) return failure("ffmpeg is not available");
  // Held by name until the function returns, so each way out lowers the count again; an unnamed
  // guard would end on this line.
  const auto busy = runningWork_.begin();
  auto onProgress = [this](double percent) { events_.emit("ffmpeg:progress", Json::array({percent})); };
  auto output = compressOutputs_.reserve(input);
  if (!output) return failure(output.error());
  // ffmpeg runs bound to the program's context (closing the program kills
  // it) and to the page's Cancel.
  std::stop_source run;
  std::stop_token cancel;
  {
    std::lock_guard lock(compressionCancelMu_);
    // CancelCompression swaps the source under the same lock. The token stays tied to the source
    // of this moment, so a later swap does not hide a cancel.
    cancel = compressionCancel_.get_token();
  }
  // The lambda's copy of run shares its stop state. If stop_ is already set, the callback fires
  // here and Compress gets a stopped token.
  std::stop_callback withProgram(stop_, [run]() mutable { run.request_stop(); });
  std::stop_callback withCancel(cancel, [run]() mutable { run.request_stop(); });
  auto result = videoTools_.Compress(run.get_token(), onProgress, input, *output, maxWidth, maxHeight, bitrate, crf);
  if (!result) compressOutputs_.discard(*output);  // nothing half-written is left to upload
  // When the program is closing too, or the page asked for no cancel, Compress's own error is
  // returned instead.
  if (!result && cancel.stop_requested() && !stop_.stop_requested()) return failure("compression cancelled");
  return envelope(result);
}

void App::CancelCompression() {
  std::lock_guard lock(compressionCancelMu_);
  compressionCancel_.request_stop();
  // A stopped source stays stopped; without a fresh one, later compressions would start cancelled.
  compressionCancel_ = std::stop_source();
}

APIResult App::GetPlatformVideoLimits() { return succeed(video::PlatformLimits()); }

}  // namespace quorvel::app
