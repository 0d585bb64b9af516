// Opening a path the page named on Windows: only a file on a disk opens
// (GetFileType refuses pipes and devices), and what was opened stays what
// is read after the path names something else.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <filesystem>

#include "system/regular_file.hpp"
#include "windows/windows_test_support.hpp"

namespace quorvel::system {
namespace {

using testing::WindowsTempDir;

TEST(WindowsRegularFile, RefusesWhatIsNoFile) {
  WindowsTempDir dir;
  const std::wstring pipeName = L"\\\\.\\pipe\\quorvel-test-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const struct {
    std::string path, reason;
  } cases[] = {
      {dir.path(), "is a directory"},
      {dir.file("gone.mp4"), "no such file or directory"},
      {"NUL", "not a regular file (device)"},
      {narrow(pipeName), "not a regular file (named pipe)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = RegularFile::open(c.path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "open " + c.path + ": " + c.reason);
  }
  ::CloseHandle(pipe);
}

TEST(WindowsRegularFile, KeepsTheFileItOpened) {
  WindowsTempDir dir;
  const std::string path = dir.file("Müller 日本.mp4");
  testing::writeFile(path, "the clip");
  auto opened = RegularFile::open(path);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->size(), 8);
  EXPECT_EQ(opened->path(), path);

  std::filesystem::rename(testing::pathOf(path), testing::pathOf(dir.file("moved.mp4")));
  testing::writeFile(path, "another file");
  char first[3] = {};
  ASSERT_EQ(::_read(opened->descriptor(), first, 3), 3);
  EXPECT_EQ(std::string(first, 3), "the");
  if (testing::runningUnderWine())
    GTEST_SKIP() << "Wine names an open file by the path it was opened with, not by where it was moved";
  EXPECT_EQ(testing::readFile(opened->samePath()), "the clip");
}

}  // namespace
}  // namespace quorvel::system
