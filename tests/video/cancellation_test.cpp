// Runs that end early or wait for each other; also run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support/video_support.hpp"
#include "video/compress.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;

// Waits until `condition` holds; fails the test if it never does.
template <class F>
bool eventually(F condition) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool ffmpegRunning() {
  auto kids = fx::children();
  return std::any_of(kids.begin(), kids.end(), [](const fx::ProcInfo& p) { return p.name == "ffmpeg"; });
}

TEST(CompressCancellation, EndingTheContextKillsFfmpeg) {
  Tools tools;
  fx::useRealTools(tools);
  quorvel::testing::TempDir dir;
  std::string input = fx::Clips::get("wide.mp4");
  // ffmpeg blocks opening a pipe that nobody reads, so it is certainly
  // still running when the token fires.
  std::string output = dir.file("out.mp4");
  ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);

  std::stop_source context;
  std::optional<Result<CompressResult>> result;
  std::atomic<bool> returned = false;
  std::thread caller([&] {
    result = tools.Compress(context.get_token(), {}, input, output, 0, 0, "", 23);
    returned = true;
  });
  bool started = eventually([&] { return returned || ffmpegRunning(); });
  context.request_stop();
  caller.join();

  ASSERT_TRUE(started) << "ffmpeg never started";
  ASSERT_FALSE(*result);
  EXPECT_TRUE(result->error().message.starts_with("ffmpeg encoding failed: signal: killed\n"))
      << result->error().message;
  EXPECT_TRUE(fx::children().empty()) << "ffmpeg outlived its context";
}

TEST(CompressCancellation, AnEndedContextStartsNothing) {
  Tools tools;
  fx::useRealTools(tools);
  quorvel::testing::TempDir dir;
  std::string input = fx::Clips::get("silent.mp4");
  std::stop_source context;
  context.request_stop();
  auto result = tools.Compress(context.get_token(), {}, input, dir.file("out.mp4"), 0, 0, "", 23);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "failed to probe input: ffprobe failed: cancelled");
  EXPECT_FALSE(fs::exists(dir.file("out.mp4")));
}

// Inputs that differ only in their folder or extension share an output
// file; their runs take turns on it, also when two owners of the tools start
// them.
TEST(CompressSerialisation, RunsOnOneOutputTakeTurns) {
  quorvel::testing::TempDir dir;
  std::string bin = dir.file("bin");
  fs::create_directories(bin);
  fs::create_symlink(fx::realTool("ffprobe"), bin + "/ffprobe");
  fx::writeStandIn(bin + "/ffmpeg", R"(
log="$(dirname "$0")/log"
echo start >> "$log"
prev=; for arg in "$@"; do [ "$prev" = -i ] && in=$arg; prev=$arg; out=$arg; done
rm -f "${out#file:}"
sleep 0.2
cp "${in#file:}" "${out#file:}"
echo end >> "$log"
)");
  Tools tools, otherTools;
  ASSERT_TRUE(tools.Init({bin, ""}));
  ASSERT_TRUE(otherTools.Init({bin, ""}));

  std::string first = fx::Clips::get("silent.mp4");
  std::string second = dir.file("silent.mov");
  fs::copy_file(first, second);
  std::string output = dir.file("silent_compressed.mp4");

  std::optional<Result<CompressResult>> results[2];
  std::thread a([&] { results[0] = tools.Compress({}, {}, first, output, 0, 0, "", 23); });
  std::thread b([&] { results[1] = otherTools.Compress({}, {}, second, output, 0, 0, "", 23); });
  a.join();
  b.join();

  for (auto& result : results) EXPECT_TRUE(*result) << result->error().message;
  EXPECT_EQ(fx::readFile(bin + "/log"), "start\nend\nstart\nend\n");
}

}  // namespace
}  // namespace quorvel::video
