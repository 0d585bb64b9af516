#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "video/process.hpp"
#include "video_support.hpp"

namespace quorvel::video {
namespace {

namespace fx = fixtures;

// The test runs a shell as the program, to have something that writes what
// the test wants; the runner itself never involves a shell.
ProcessSpec shell(const std::string& script, std::size_t stderrTail = 64 * 1024) {
  return {"/bin/sh", {"-c", script}, stderrTail};
}

TEST(RunProcess, SplitsLinesAndKeepsTheTailOfStandardError) {
  std::vector<std::string> lines;
  auto run = runProcess(shell("printf 'one\\ntwo\\r\\n\\nlast'; printf '%0300d' 7 >&2; exit 3", 100), {},
                        [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(run);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
  EXPECT_EQ(run->stderrTail, std::string(99, '0') + "7");
  EXPECT_EQ(run->exitCode, 3);
  EXPECT_FALSE(run->succeeded());
  EXPECT_EQ(run->describe(), "exit status 3");
  EXPECT_EQ(run->stdoutText, "");
}

TEST(RunProcess, KeepsStandardOutputWholeWithoutALineHandler) {
  auto run = runProcess(shell("printf 'a\\nb'"), {});
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->succeeded());
  EXPECT_EQ(run->stdoutText, "a\nb");
}

TEST(RunProcess, ReportsWhatCouldNotStart) {
  auto missing = runProcess({"/nonexistent/ffmpeg", {}}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, StartError::Stage::Spawn);
  EXPECT_EQ(missing.error().cause.message, "/nonexistent/ffmpeg: No such file or directory");

  std::stop_source stopped;
  stopped.request_stop();
  auto cancelled = runProcess(shell("exit 0"), stopped.get_token());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().stage, StartError::Stage::Spawn);
  EXPECT_EQ(cancelled.error().cause.message, "context canceled");
  EXPECT_TRUE(fx::children().empty());
}

// The child gets standard input, output and error and nothing else of ours,
// not even a descriptor opened without close-on-exec.
TEST(RunProcess, PassesNoOtherDescriptors) {
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  std::size_t before = fx::openFdCount();
  auto run = runProcess({"/bin/ls", {"/proc/self/fd"}}, {});
  std::size_t after = fx::openFdCount();
  ::close(leaked);
  ASSERT_TRUE(run && run->succeeded());
  // 0, 1 and 2, plus the one ls opens to read the folder.
  EXPECT_EQ(run->stdoutText, "0\n1\n2\n3\n");
  EXPECT_EQ(after, before) << "the runner left descriptors open";
  EXPECT_TRUE(fx::children().empty());
}

}  // namespace
}  // namespace quorvel::video
