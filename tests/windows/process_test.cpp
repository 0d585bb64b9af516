// The Windows process runner: arguments reach the child as given, output and
// exit codes come back, a time-out or a stop kills the child and everything
// it started (the job object), and bare names are found on PATH with the
// suffixes of PATHEXT.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "system/process.hpp"
#include "windows/windows_test_support.hpp"

namespace quorvel::system {
namespace {

using testing::ScopedEnvironment;
using testing::WindowsTempDir;

std::string child() { return testing::thisProgramFolder() + "\\windows_child.exe"; }

std::vector<std::string> linesOf(const ProcessSpec& spec, std::stop_token stop = {}) {
  std::vector<std::string> lines;
  auto run = runProcess(spec, stop, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(run) << run.error().cause.message;
  if (run) {
    EXPECT_TRUE(run->succeeded()) << run->describe();
  }
  return lines;
}

TEST(WindowsProcess, ArgumentsReachTheChildAsGiven) {
  const std::vector<std::string> args = {
      "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\slash\\\" quote", "Müller 日本.mp4",
      "C:\\a folder\\", "tab\there", "%PATH%", "a&b|c<d>e^f",
  };
  std::vector<std::string> all = {"args"};
  all.insert(all.end(), args.begin(), args.end());
  EXPECT_EQ(linesOf({child(), all}), args);
}

TEST(WindowsProcess, ExitCodesAndTheTailOfStandardError) {
  auto failed = runProcess({child(), {"exit", "7"}}, {});
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->succeeded());
  EXPECT_EQ(failed->exitCode, 7);
  EXPECT_EQ(failed->describe(), "exit status 7");

  ProcessSpec chatty{child(), {"stderr", "100000"}};
  chatty.stderrTailBytes = 1000;
  auto tail = runProcess(chatty, {});
  ASSERT_TRUE(tail);
  EXPECT_TRUE(tail->succeeded());
  EXPECT_EQ(tail->stderrTail, std::string(1000, 'e'));

  auto whole = runProcess({child(), {"lines", "3"}}, {});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->stdoutText, "line 1\r\nline 2\r\nline 3\r\n");
}

TEST(WindowsProcess, TimeOutKillsTheChild) {
  ProcessSpec spec{child(), {"sleep", "60000"}};
  spec.timeout = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  auto run = runProcess(spec, {});
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timedOut);
  EXPECT_FALSE(run->succeeded());
  EXPECT_EQ(run->describe(), "timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// The child starts a grandchild and waits; a stop ends both: the grandchild
// is in the child's job whether or not the child ever cleans up.
TEST(WindowsProcess, StopKillsTheChildAndWhatItStarted) {
  std::stop_source stop;
  DWORD grandchild = 0;
  auto run = runProcess({child(), {"grandchild"}}, stop.get_token(), [&](std::string_view line) {
    grandchild = static_cast<DWORD>(std::stoul(std::string(line)));
    stop.request_stop();
  });
  ASSERT_TRUE(run) << run.error().cause.message;
  EXPECT_TRUE(run->cancelled);
  ASSERT_NE(grandchild, 0u);
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, grandchild);
  if (process != nullptr) {
    EXPECT_EQ(::WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << "the grandchild outlived the stop";
    ::CloseHandle(process);
  }

  std::stop_source already;
  already.request_stop();
  auto refused = runProcess({child(), {"sleep", "60000"}}, already.get_token());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().cause.message, "cancelled");
}

// A folder on PATH with a program, a command script and a batch file, each
// named without its suffix.
class PathLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(testing::pathOf(child()), testing::pathOf(dir.file("stand-in.exe")));
    testing::writeFile(dir.file("script.cmd"), "@echo from the script %1\r\n");
    testing::writeFile(dir.file("older.bat"), "@echo from the batch file\r\n");
  }
  WindowsTempDir dir;
  WindowsTempDir working;
};

TEST_F(PathLookup, BareNamesAreFoundWithTheSuffixesOfPathext) {
  auto folder = widen(dir.path());
  ASSERT_TRUE(folder);
  ScopedEnvironment path(L"PATH", L"relative;" + *folder + L";C:\\windows\\system32");
  ScopedEnvironment suffixes(L"PATHEXT", L".COM;.EXE;.BAT;.CMD");
  EXPECT_EQ(linesOf({"stand-in", {"args", "Müller 日本"}}), std::vector<std::string>{"Müller 日本"});
  EXPECT_EQ(linesOf({"script", {"one"}}), std::vector<std::string>{"from the script one"});
  EXPECT_EQ(linesOf({"older.bat", {}}), std::vector<std::string>{"from the batch file"});
  EXPECT_EQ(linesOf({dir.file("stand-in"), {"args", "by path"}}), std::vector<std::string>{"by path"});

  // Something cmd.exe would act on is never handed to a batch file.
  auto unsafe = runProcess({"script", {"a&calc"}}, {});
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().stage, StartError::Stage::Spawn);
}

TEST_F(PathLookup, NamesNotOnPathOrWithoutAKnownSuffixAreNotFound) {
  auto folder = widen(dir.path());
  ASSERT_TRUE(folder);
  ScopedEnvironment suffixes(L"PATHEXT", L".EXE");
  {
    ScopedEnvironment path(L"PATH", *folder);
    auto script = runProcess({"script", {}}, {});
    ASSERT_FALSE(script);
    EXPECT_EQ(script.error().cause.message, "script: no such file or directory");
  }
  // A relative entry would search wherever the program was started from.
  ScopedEnvironment path(L"PATH", L".");
  ASSERT_TRUE(::SetCurrentDirectoryW(widen(dir.path())->c_str()));
  auto relative = runProcess({"stand-in", {"exit", "0"}}, {});
  ::SetCurrentDirectoryW(widen(working.path())->c_str());
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().cause.message, "stand-in: no such file or directory");
}

}  // namespace
}  // namespace quorvel::system
