// The composer's drafts and the seen-notification marks on disk: the files
// the program keeps beside the token file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/draft_store.hpp"
#include "storage/seen_notifications.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using quorvel::Json;
using quorvel::storage::DraftStore;
using quorvel::storage::SeenNotifications;
using quorvel::testing::TempDir;

namespace {

// Checks that drafts and seen marks survive on disk, stay private to the owner, and treat damaged
// files as empty. Each test gets its own temporary home, and the helpers here look at modes,
// contents and names directly, so the stores are judged by what is on disk as well as by what they
// return. Fresh store objects on the same home show that values come from the file and not from
// memory.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // st_mode also holds the file type, so it is masked down to the permission bits before it is
  // compared with values such as 0600.
  return info.st_mode & 07777;
}

void writeFile(const fs::path& path, const std::string& content) {
  // The folder may not exist yet, because some tests plant a file before the store has saved
  // anything.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

const Json kDraft = {{"caption", "Spring launch"}, {"platforms", {"instagram", "tiktok"}}, {"step", 2}};

TEST(Drafts, RoundTripPerBrandInPrivateFiles) {
  TempDir home;
  DraftStore store(home.path());
  // There are two layers: the result says whether the read worked, and the optional inside says
  // whether there is a draft. A missing draft is therefore a success holding nullopt, not an
  // error.
  EXPECT_EQ(store.Load(4).value(), std::nullopt) << "no draft yet";
  ASSERT_TRUE(store.Save(4, kDraft));
  // An empty object is still a draft and must not read back as "none".
  ASSERT_TRUE(store.Save(5, Json::object()));
  EXPECT_EQ(store.Load(4).value(), kDraft);
  EXPECT_EQ(store.Load(5).value(), Json::object());

  const fs::path data = fs::path(home.path()) / ".quorvel-desktop";
  EXPECT_EQ(store.folder(), (data / "drafts").string());
  EXPECT_EQ(modeOf(data), 0700u);
  EXPECT_EQ(modeOf(data / "drafts"), 0700u);
  EXPECT_EQ(modeOf(data / "drafts" / "4.json"), 0600u);

  // A new save replaces the draft whole and leaves no temporary file behind.
  const Json next = {{"caption", "Summer"}};
  ASSERT_TRUE(store.Save(4, next));
  EXPECT_EQ(DraftStore(home.path()).Load(4).value(), next);
  // Brands 4 and 5 have one file each, so a third name would be a leftover of the save.
  EXPECT_EQ(namesIn(data / "drafts").size(), 2u);

  ASSERT_TRUE(store.Remove(4));
  EXPECT_EQ(store.Load(4).value(), std::nullopt);
  EXPECT_TRUE(store.Remove(4)) << "removing a missing draft succeeds";
  EXPECT_EQ(store.Load(5).value(), Json::object()) << "other brands keep theirs";
}

TEST(Drafts, FilesThatHoldNoDraftReadAsNone) {
  TempDir home;
  DraftStore store(home.path());
  const fs::path file = fs::path(store.folder()) / "9.json";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"cut short", R"({"caption": "Spring la)"},
      {"not an object", R"(["caption"])"},
      {"not JSON", "caption=Spring"},
      {"larger than any draft", "{\"caption\": \"" + std::string(DraftStore::kMaxDraftBytes, 'x') + "\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(file, c.content);
    auto draft = store.Load(9);
    // Bad content must not surface as an error: the caller sees the same answer as for a brand
    // with no file.
    ASSERT_TRUE(draft) << draft.error().message;
    EXPECT_EQ(*draft, std::nullopt);
  }
  ASSERT_TRUE(store.Save(9, kDraft)) << "the next save replaces it";
  EXPECT_EQ(store.Load(9).value(), kDraft);
}

TEST(Drafts, RefusesBadBrandsAndTooLargeDrafts) {
  TempDir home;
  DraftStore store(home.path());
  // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not fit
  // the type before the minus sign is applied.
  for (std::int64_t brand : {0LL, -1LL, -9223372036854775807LL - 1}) {
    SCOPED_TRACE(brand);
    const std::string expected = "invalid brand id: " + std::to_string(brand) + " (must be a positive integer)";
    EXPECT_EQ(store.Save(brand, kDraft).error().message, expected);
    EXPECT_EQ(store.Load(brand).error().message, expected);
    EXPECT_EQ(store.Remove(brand).error().message, expected);
  }
  EXPECT_EQ(store.Save(3, Json::array({1})).error().message, "draft must be a JSON object");

  // 1 MiB of JSON text is the most a draft may be.
  const std::string wrapper = R"({"caption":""})";
  // The wrapper takes 14 bytes, so the caption gets 1048576 - 14 = 1048562 characters and the
  // dumped text lands exactly on the limit. One more character, as in tooLarge below, must be
  // refused.
  const Json largest = {{"caption", std::string(DraftStore::kMaxDraftBytes - wrapper.size(), 'x')}};
  ASSERT_EQ(largest.dump().size(), DraftStore::kMaxDraftBytes);
  ASSERT_TRUE(store.Save(3, largest));
  EXPECT_EQ(store.Load(3).value(), largest);
  const Json tooLarge = {{"caption", largest["caption"].get<std::string>() + "x"}};
  EXPECT_EQ(store.Save(3, tooLarge).error().message, "draft is too large");
  EXPECT_EQ(store.Load(3).value(), largest) << "a refused save keeps the draft there was";

  EXPECT_FALSE(fs::exists(fs::path(home.path()) / ".quorvel-desktop" / "drafts" / "0.json"));
}

TEST(SeenMarks, KeptPerUserAndNeverGoBack) {
  TempDir home;
  SeenNotifications marks(home.path());
  EXPECT_EQ(marks.LastSeen(7).value(), 0) << "nothing seen yet, and no file";
  // Asking must not create the file; only marking does.
  EXPECT_FALSE(fs::exists(marks.filePath()));

  // A mark is the highest id seen so far: after 40, seeing 38 or 0 changes nothing, while 41 moves
  // it on.
  const struct {
    std::int64_t user, seen, kept;
  } steps[] = {
      {7, 40, 40},
      {7, 38, 40},  // an older one leaves the newer
      {8, 12, 12},  // another user keeps their own
      {7, 41, 41},
      {7, 0, 41},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.user) + " sees " + std::to_string(step.seen));
    ASSERT_TRUE(marks.MarkSeen(step.user, step.seen));
    // A new object reads the mark, so a value held only in memory would fail here.
    EXPECT_EQ(SeenNotifications(home.path()).LastSeen(step.user).value(), step.kept);
  }
  EXPECT_EQ(marks.LastSeen(8).value(), 12);

  std::ifstream in(marks.filePath());
  EXPECT_EQ(Json::parse(in), Json({{"7", 41}, {"8", 12}}));
  EXPECT_EQ(modeOf(marks.filePath()), 0600u);

  EXPECT_EQ(marks.MarkSeen(7, -1).error().message, "invalid notification id: -1");
  EXPECT_EQ(marks.MarkSeen(0, 5).error().message, "invalid user id: 0");
  EXPECT_EQ(marks.LastSeen(-2).error().message, "invalid user id: -2");
}

TEST(SeenMarks, AnUnreadableFileCountsAsNothingSeen) {
  TempDir home;
  SeenNotifications marks(home.path());
  // In turn: an empty file, JSON cut short, an array in place of the object, a text mark and a
  // fractional mark.
  for (const char* content : {"", "{\"7\": 4", "[7, 4]", "{\"7\": \"four\"}", "{\"7\": 4.5}"}) {
    SCOPED_TRACE(content);
    writeFile(marks.filePath(), content);
    EXPECT_EQ(marks.LastSeen(7).value(), 0);
  }
  // The last bad content is still on disk here, so marking has to replace it and not fail on it.
  ASSERT_TRUE(marks.MarkSeen(7, 3));
  EXPECT_EQ(marks.LastSeen(7).value(), 3);
}

// All eight users share one file, so each mark reads and rewrites the others' marks too. If two
// calls interleaved, the later write would drop the earlier mark; user 1 must end at 110 and user
// 8 at 810.
TEST(SeenMarks, MarksFromManyCallsAtOnceAreAllKept) {
  TempDir home;
  SeenNotifications marks(home.path());
  std::vector<std::thread> threads;
  for (std::int64_t user = 1; user <= 8; ++user) {
    threads.emplace_back([&, user] {
      for (std::int64_t id = 1; id <= 10; ++id) EXPECT_TRUE(marks.MarkSeen(user, user * 100 + id));
    });
  }
  // Every thread must finish before the marks are read, or the last ids might not be written yet.
  for (auto& t : threads) t.join();
  for (std::int64_t user = 1; user <= 8; ++user) EXPECT_EQ(marks.LastSeen(user).value(), user * 100 + 10);
}

}  // namespace
