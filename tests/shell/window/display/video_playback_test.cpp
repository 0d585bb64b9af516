// Videos in the real window (Xvfb): the web view's media pipeline must decode
// what the service stores (H.264 in MP4) and play a clip to its end. Without
// the decoder plugins the page shows blank posters and previews.
//
// QUORVEL_BIN comes from the build; ffmpeg makes the clip.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "shell/window/display/program_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::testing;

// Runs on the app's page: plays the clip muted (so no autoplay rule stands in
// the way) and reports how it went through the bench message handler, whose
// lines the program prints as `STEP <name>`.
constexpr const char* kPlayScript = R"JS(
(() => {
  const say = (name) => window.webkit.messageHandlers.quorvelBench.postMessage('step:' + name);
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.preload = 'auto';
  video.addEventListener('loadeddata', () => say('loaded ' + video.videoWidth + 'x' + video.videoHeight));
  video.addEventListener('ended', () => say('ended'));
  video.addEventListener('error', () => say('error ' + (video.error ? video.error.code : 0)));
  video.src = CLIP_URL;
  document.body.appendChild(video);
  video.play().catch((e) => say('refused ' + e.name));
})();
)JS";

class VideoPlayback : public ProgramOnOwnDisplay {
 protected:
  void TearDown() override {
    if (server_.is_running()) server_.stop();
    if (serving_.joinable()) serving_.join();
  }

  // A one-second H.264 clip in MP4, as phones and the compressor write them.
  std::string makeClip() {
    const std::string clip = tmp_.file("clip.mp4");
    Child ffmpeg({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v",
                  "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-y", clip},
                 env_, tmp_.file("ffmpeg.log"));
    const auto status = ffmpeg.waitFor(kPatience);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile(tmp_.file("ffmpeg.log"));
    return clip;
  }

  // Serves the clip's folder on loopback, with ranges, as storage does.
  std::string serve(const std::string& clip) {
    EXPECT_TRUE(server_.set_mount_point("/", fs::path(clip).parent_path().string()));
    const int port = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port, 0);
    serving_ = std::thread([this] { server_.listen_after_bind(); });
    return "http://127.0.0.1:" + std::to_string(port) + "/" + fs::path(clip).filename().string();
  }

  httplib::Server server_;
  std::thread serving_;
};

TEST_F(VideoPlayback, AShortClipPlaysToItsEnd) {
  const std::string url = serve(makeClip());
  const std::string steps = tmp_.file("play.js");
  std::ofstream(steps) << "const CLIP_URL = '" << url << "';\n" << kPlayScript;

  const std::string log = tmp_.file("quorvel.log");
  Child program({QUORVEL_BIN, "--bench-steps=" + steps, "--timeout=60000"}, env_, log, /*pipeOutput=*/true);
  std::vector<std::string> heard;
  // The program prints no empty lines; an empty one is the end of its output.
  for (std::string line; !(line = program.firstLine()).empty();) {
    heard.push_back(line);
    if (line.starts_with("STEP ended") || line.starts_with("STEP error") || line.starts_with("STEP refused")) break;
  }
  const std::string said = ::testing::PrintToString(heard);
  ASSERT_FALSE(heard.empty()) << readFile(log);
  EXPECT_TRUE(heard.back().starts_with("STEP ended")) << said << "\n" << readFile(log);
  bool loaded = false;
  for (const auto& line : heard) loaded = loaded || line.starts_with("STEP loaded_320x240");
  EXPECT_TRUE(loaded) << "the first frame never decoded at its size: " << said;
}

}  // namespace
