// Probing and compressing with Windows builds of ffprobe and ffmpeg, on a
// clip whose name and folder reach the tools only as UTF-16. Debian packages
// no Windows ffmpeg, so where this is built the test says why it cannot run;
// with ffmpeg.exe and ffprobe.exe beside it or on PATH, it runs.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>

#include "system/process.hpp"
#include "video/ffmpeg.hpp"
#include "windows/windows_test_support.hpp"

namespace quorvel::video {
namespace {

using testing::WindowsTempDir;

TEST(VideoToolsOnWindows, ProbeAndCompressAClipNamedBeyondAscii) {
  Tools tools;
  if (!tools.Init() || !tools.IsAvailable()) {
    GTEST_SKIP() << "no Windows ffmpeg.exe and ffprobe.exe beside the test or on PATH (Debian packages none): "
                    "probing and compressing are tested on Linux";
  }
  WindowsTempDir dir;  // "quorvel test Müller 日本 ..."
  const std::string clip = dir.file("Müller 日本.mp4");
  // Two seconds of a test picture with sound.
  system::ProcessSpec make{.program = tools.ffmpegPath(),
                           .args = {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=2",
                                    "-f", "lavfi", "-i", "sine=duration=2", "-shortest", "-pix_fmt", "yuv420p", clip}};
  auto made = system::runProcess(make, std::stop_token{});
  ASSERT_TRUE(made && made->succeeded()) << (made ? made->stderrTail : made.error().cause.message);

  auto info = tools.Probe(clip);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->Width, 640);
  EXPECT_EQ(info->Height, 360);
  EXPECT_TRUE(info->HasAudio);

  auto small = tools.Compress({}, {}, clip, dir.file("Müller 日本 small.mp4"), 320, 320, "", 28);
  ASSERT_TRUE(small) << small.error().message;
  EXPECT_LE(small->Width, 320);
  EXPECT_LE(small->Height, 320);
  EXPECT_GT(small->FileSizeBytes, 0);
}

}  // namespace
}  // namespace quorvel::video
