// Where compressed copies go: a folder of the run's own that nobody else may
// enter, files created exclusively (a name already there is never reused or
// followed), and nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"
#include "support/video_support.hpp"
#include "video/compress_outputs.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;

TEST(CompressOutputs, PrivateFolderAndExclusiveFiles) {
  quorvel::testing::TempDir parent;
  fs::path folder;
  {
    CompressOutputs outputs(parent.path());
    EXPECT_EQ(outputs.folder(), "");  // nothing is made before it is needed
    auto first = outputs.reserve("/home/a/clip.mp4");
    ASSERT_TRUE(first) << first.error().message;
    folder = outputs.folder();
    EXPECT_EQ(fs::path(*first), folder / "clip_compressed.mp4");
    EXPECT_EQ(folder.parent_path(), fs::path(parent.path()));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(*first), 0u);

    // The same name from another folder, then a name taken by a link that
    // leads out of the folder: each gets a file of its own, and the link is
    // not followed.
    auto second = outputs.reserve("/home/b/clip.mov");
    ASSERT_TRUE(second);
    EXPECT_EQ(fs::path(*second), folder / "clip-2_compressed.mp4");
    fs::create_symlink(parent.file("outside.mp4"), folder / "clip-3_compressed.mp4");
    auto third = outputs.reserve("clip.mkv");
    ASSERT_TRUE(third);
    EXPECT_EQ(fs::path(*third), folder / "clip-4_compressed.mp4");
    EXPECT_FALSE(fs::exists(parent.file("outside.mp4")));

    // Only files of the folder are ever removed.
    fx::writeFile(parent.file("mine.mp4"), "the user's own");
    EXPECT_FALSE(outputs.discard(parent.file("mine.mp4")));
    EXPECT_FALSE(outputs.discard((folder / ".." / "mine.mp4").string()));
    EXPECT_TRUE(fs::exists(parent.file("mine.mp4")));
    EXPECT_TRUE(outputs.discard(*first));
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_TRUE(fs::exists(*second));
  }
  // The run has ended: the folder and all it held are gone.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(parent.file("mine.mp4")));
}

}  // namespace
}  // namespace quorvel::video
