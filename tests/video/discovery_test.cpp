/*
 * Builds small folder trees of links, empty files and subfolders, then checks which ffmpeg and
 * ffprobe are picked from them. Some tests call findBinary() directly for one name; others go
 * through Init(), which looks for ffmpeg first and ffprobe second, and then check what state the
 * tools are left in. Both take the program's own folder and a colon-separated search path, so the
 * tests need not change the environment.
 */
#include <gtest/gtest.h>

#include "video/compress.hpp"
#include "video/ffmpeg.hpp"
#include "support/video_support.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;

// Folders standing in for the program's own folder and for entries of the
// search path.
class DiscoveryTest : public ::testing::Test {
 protected:
  // Left without Init() on purpose, unlike in the fixtures that start from the real tools: each
  // test decides what can be found.
  Tools tools;
  quorvel::testing::TempDir root;

  // Also works when the folder exists already, and returns its full path, as relative search
  // entries are skipped.
  std::string folder(const std::string& name) {
    fs::create_directories(root.file(name));
    return root.file(name);
  }
  // A runnable tool: a link to the real one.
  std::string linkTool(const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name;
    fs::create_symlink(fx::realTool(name), path);
    return path;
  }
};

TEST_F(DiscoveryTest, BesideTheProgramBeatsTheSearchPath) {
  std::string exe = folder("app"), bin = folder("bin");
  linkTool(bin, "ffmpeg");
  // Beside the program only existence counts, not permission bits.
  fx::writeFile(exe + "/ffmpeg", "");
  // The search path holds a runnable ffmpeg, yet the empty file beside the program wins.
  auto found = findBinary("ffmpeg", {exe, bin});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, exe + "/ffmpeg");
}

TEST_F(DiscoveryTest, SearchPathTakesTheFirstRunnableFile) {
  std::string exe = folder("app"), dirOnly = folder("a"), notRunnable = folder("b"), good = folder("c"),
              later = folder("d");
  fs::create_directories(exe + "/ffmpeg");  // a folder beside the program does not count
  fs::create_directories(dirOnly + "/ffmpeg");
  fx::writeFile(notRunnable + "/ffmpeg", "#!/bin/sh\n");
  linkTool(good, "ffmpeg");
  linkTool(later, "ffmpeg");
  // Going left to right: a missing folder, a folder named ffmpeg, an empty entry and a file that
  // cannot be run are passed over. The link in "c" is taken, and the equally good one in "d" loses
  // by order.
  auto found = findBinary("ffmpeg", {exe, root.file("missing") + ":" + dirOnly + "::" + notRunnable + ":" + good + ":" + later});
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(*found, good + "/ffmpeg");
}

// An empty or relative search-path entry means "wherever the program was
// started from"; a tool there is not picked up.
TEST_F(DiscoveryTest, RelativeSearchPathEntriesAreSkipped) {
  // With the working folder set to the root, "rel", the empty entry and "." would each lead to a
  // real tool if they were followed.
  linkTool(folder("rel"), "ffmpeg");
  linkTool(root.path(), "ffmpeg");
  auto previous = fs::current_path();
  fs::current_path(root.path());
  auto found = findBinary("ffmpeg", {"", "rel::."});
  // The working folder belongs to the whole process, so it is put back before an ASSERT can leave
  // the test.
  fs::current_path(previous);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message, "ffmpeg binary not found");
}

TEST_F(DiscoveryTest, FindsFfmpegBesideAndFfprobeOnThePath) {
  std::string exe = folder("app"), bin = folder("bin");
  linkTool(exe, "ffmpeg");
  linkTool(bin, "ffprobe");
  // The two programs are searched for separately and may come from different folders.
  ASSERT_TRUE(tools.Init({exe, bin}));
  EXPECT_EQ(tools.ffmpegPath(), exe + "/ffmpeg");
  EXPECT_EQ(tools.ffprobePath(), bin + "/ffprobe");
  EXPECT_TRUE(tools.IsAvailable());
}

TEST_F(DiscoveryTest, WithoutFfmpegFfprobeIsNotLookedFor) {
  std::string bin = folder("bin");
  linkTool(bin, "ffprobe");
  auto ready = tools.Init({folder("app"), bin});
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message, "ffmpeg not found: ffmpeg binary not found");
  EXPECT_EQ(tools.ffmpegPath(), "");
  // Stays empty although the search path has an ffprobe, because Init() stops at the first tool it
  // cannot find.
  EXPECT_EQ(tools.ffprobePath(), "");
  EXPECT_FALSE(tools.IsAvailable());

  auto probe = tools.Probe(fx::Clips::get("silent.mp4"));
  ASSERT_FALSE(probe);
  EXPECT_EQ(probe.error().message, "ffprobe not initialized");
  // The error names ffmpeg, not ffprobe, so Compress() checks for its own tool before it probes
  // the input.
  auto compressed = tools.Compress({}, {}, fx::Clips::get("silent.mp4"), root.file("out.mp4"), 0, 0, "", 23);
  ASSERT_FALSE(compressed);
  EXPECT_EQ(compressed.error().message, "ffmpeg not initialized");
}

TEST_F(DiscoveryTest, WithoutFfprobeOnlyFfmpegIsKept) {
  std::string bin = folder("bin");
  linkTool(bin, "ffmpeg");
  auto ready = tools.Init({"", bin});
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message, "ffprobe not found: ffprobe binary not found");
  // A failed Init() can leave this path set, so a filled path does not mean the tools are ready;
  // IsAvailable() needs both.
  EXPECT_EQ(tools.ffmpegPath(), bin + "/ffmpeg");
  EXPECT_FALSE(tools.IsAvailable());
}

// Calls Init() without places, so it searches the real ones, and the result must agree with the
// paths the fixtures use.
TEST_F(DiscoveryTest, InitFindsTheInstalledTools) {
  ASSERT_TRUE(tools.Init()) << "ffmpeg and ffprobe must be installed";
  EXPECT_EQ(tools.ffmpegPath(), fx::realTool("ffmpeg"));
  EXPECT_EQ(tools.ffprobePath(), fx::realTool("ffprobe"));
}

}  // namespace
}  // namespace quorvel::video
