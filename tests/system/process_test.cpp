#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/video_support.hpp"
#include "system/process.hpp"

namespace quorvel::system {
namespace {

namespace fx = video::fixtures;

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
  EXPECT_EQ(missing.error().cause.message, "/nonexistent/ffmpeg: no such file or directory");

  std::stop_source stopped;
  stopped.request_stop();
  auto cancelled = runProcess(shell("exit 0"), stopped.get_token());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().stage, StartError::Stage::Spawn);
  EXPECT_EQ(cancelled.error().cause.message, "cancelled");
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

// A file handed over is the child's descriptor 3, readable by its path
// there, and still nothing else of ours goes along.
TEST(RunProcess, HandsOverOnePassedDescriptor) {
  testing::TempDir dir;
  fx::writeFile(dir.file("clip.txt"), "frames");
  const int file = ::open(dir.file("clip.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 3);
  ProcessSpec read = shell(std::string("cat ") + kPassedFdPath);
  read.passedFd = file;
  auto run = runProcess(read, {});
  ProcessSpec list{"/bin/ls", {"/proc/self/fd"}};
  list.passedFd = file;
  auto listed = runProcess(list, {});
  ::close(file);
  ASSERT_TRUE(run && run->succeeded()) << (run ? run->stderrTail : run.error().cause.message);
  EXPECT_EQ(run->stdoutText, "frames");
  ASSERT_TRUE(listed && listed->succeeded());
  EXPECT_EQ(listed->stdoutText, "0\n1\n2\n3\n4\n");  // 4: the one ls reads the folder with
}

// A child that runs past its time is killed and reaped; the call returns
// soon after the limit, not when the child would have ended.
TEST(ProcessCancellation, ATimeoutKillsAndReapsTheChild) {
  ProcessSpec hang = shell("exec sleep 60");
  hang.timeout = std::chrono::milliseconds(200);
  const auto started = std::chrono::steady_clock::now();
  auto run = runProcess(hang, {});
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timedOut);
  EXPECT_FALSE(run->cancelled);
  EXPECT_EQ(run->signal, SIGKILL);
  EXPECT_EQ(run->describe(), "timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_TRUE(fx::children().empty());

  ProcessSpec quick = shell("echo done");
  quick.timeout = std::chrono::seconds(30);
  auto ended = runProcess(quick, {});
  ASSERT_TRUE(ended && ended->succeeded());
  EXPECT_FALSE(ended->timedOut);
  EXPECT_EQ(ended->stdoutText, "done\n");
}

TEST(ProcessCancellation, TheTokenKillsAndReapsTheChild) {
  std::size_t fdsBefore = fx::openFdCount();
  std::stop_source stop;
  int lines = 0;
  // An endless encode: only the kill ends it.
  ProcessSpec endless{fx::realTool("ffmpeg"),
                      {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=25", "-progress", "pipe:1",
                       "-nostats", "-f", "null", "-"}};
  auto run = runProcess(endless, stop.get_token(), [&](std::string_view) {
    ++lines;
    stop.request_stop();
  });
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->cancelled);
  EXPECT_EQ(run->signal, SIGKILL);
  EXPECT_EQ(run->describe(), "signal: killed");
  EXPECT_EQ(lines, 1) << "no line is handed over after the token fired";
  EXPECT_TRUE(fx::children().empty()) << "the child was left running or unreaped";
  EXPECT_EQ(fx::openFdCount(), fdsBefore);
}

}  // namespace
}  // namespace quorvel::system
