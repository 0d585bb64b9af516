// Opening a path the page named: only a regular file opens, nothing else
// waits or is read, and what was opened stays what is used.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/special_files.hpp"
#include "support/temp_dir.hpp"
#include "support/video_support.hpp"
#include "system/regular_file.hpp"

namespace quorvel::system {
namespace {

namespace fs = std::filesystem;
namespace fx = video::fixtures;

TEST(RegularFile, RefusesWhatIsNoFileAtOnce) {
  testing::TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  for (const auto& special : testing::makeSpecialPaths(dir.path())) {
    SCOPED_TRACE(special.kind);
    auto opened = RegularFile::open(special.path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "open " + special.path + ": " + special.reason);
  }
  const std::string missing = dir.file("gone.mp4");
  EXPECT_EQ(RegularFile::open(missing).error().message, "open " + missing + ": no such file or directory");
  // Nothing waited for a writer; the bound only keeps a regression from hanging.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// The file opened is the one read, by its descriptor or by samePath(), even
// after its path was given to something else.
TEST(RegularFile, KeepsTheFileItOpened) {
  testing::TempDir dir;
  fx::writeFile(dir.file("clip.mp4"), "the clip");
  auto opened = RegularFile::open(dir.file("clip.mp4"));
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->size(), 8);
  EXPECT_EQ(opened->path(), dir.file("clip.mp4"));

  fs::remove(dir.file("clip.mp4"));
  ASSERT_EQ(::mkfifo(dir.file("clip.mp4").c_str(), 0600), 0);
  EXPECT_EQ(fx::readFile(opened->samePath()), "the clip");
  char first[3] = {};
  ASSERT_EQ(::pread(opened->descriptor(), first, 3, 0), 3);
  EXPECT_EQ(std::string(first, 3), "the");
}

}  // namespace
}  // namespace quorvel::system
