// Composer drafts through the operation table, as the page calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

// Saves, reads and deletes drafts by brand id through the operation table, then checks the home
// directory or a second App for what was kept. No fake service is started, so drafts have to work
// from the home directory alone.
class AppDraftsTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  App app{AppOptions{"http://127.0.0.1:9/api/v1", home.path()}};
  OperationTable operations = makeOperationTable(app);

  // Hands back the Result unopened, so a test can tell a call the table refused from an envelope
  // that reports failure.
  Result<Json> call(const std::string& name, const Json& args) { return operations.call(name, args); }
};

TEST_F(AppDraftsTest, SavedDraftsComeBackAcrossRuns) {
  // The null member must come back as null, not be dropped.
  const Json draft = {{"caption", "Spring launch"}, {"platforms", {"instagram"}}, {"scheduled_at", nullptr}};
  EXPECT_EQ(call("GetDraft", {12}).value(), Json({{"success", true}, {"data", nullptr}}));
  EXPECT_EQ(call("SaveDraft", {12, draft}).value(), Json({{"success", true}}));

  // The first App is still running, so the draft must be in the home directory once SaveDraft
  // returns, not only at exit.
  App nextRun(AppOptions{"http://127.0.0.1:9/api/v1", home.path()});
  EXPECT_EQ(toJson(nextRun.GetDraft(12)), Json({{"success", true}, {"data", draft}}));
  EXPECT_EQ(toJson(nextRun.GetDraft(13)), Json({{"success", true}, {"data", nullptr}}));

  EXPECT_EQ(call("DeleteDraft", {12}).value(), Json({{"success", true}}));
  EXPECT_EQ(call("GetDraft", {12}).value(), Json({{"success", true}, {"data", nullptr}}));
  EXPECT_EQ(call("DeleteDraft", {12}).value(), Json({{"success", true}})) << "no draft to delete is no failure";
}

TEST_F(AppDraftsTest, BadCallsAreRefusedAndWriteNothing) {
  const std::string badBrand = "invalid brand id: 0 (must be a positive integer)";
  // The first four rows reach the App and fail in the envelope; the last two have the wrong
  // argument type and are refused by the table, so "../tokens" never becomes part of a path. The
  // large caption is 1048576 characters before the JSON around it is added.
  const struct {
    const char* name;
    const char* operation;
    Json args;
    std::string error;  // the envelope's, or the call's own refusal
  } cases[] = {
      {"brand 0", "SaveDraft", {0, {{"caption", "x"}}}, badBrand},
      {"negative brand", "GetDraft", {-4}, "invalid brand id: -4 (must be a positive integer)"},
      {"brand 0 deleted", "DeleteDraft", {0}, badBrand},
      {"too large", "SaveDraft", {3, {{"caption", std::string(1 << 20, 'x')}}}, "draft is too large"},
      {"a path for a brand", "GetDraft", {"../tokens"}, "GetDraft: expected a whole number for argument 1"},
      {"a list for a draft", "SaveDraft", {3, {1, 2}}, "SaveDraft: expected an object for argument 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = call(c.operation, c.args);
    if (result) EXPECT_EQ(*result, Json({{"success", false}, {"error", c.error}}));
    else EXPECT_EQ(result.error().message, c.error);
  }
  // Brand 3 is the one used by the oversized draft and the list, so a file here would mean a
  // refused draft was written.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home.path()) / ".quorvel-desktop" / "drafts" / "3.json"));
}

TEST_F(AppDraftsTest, ADraftFileThatCannotBeReadIsNoDraft) {
  // This must match the folder the App reads; otherwise the test would pass merely because no
  // draft was found.
  const auto folder = std::filesystem::path(home.path()) / ".quorvel-desktop" / "drafts";
  std::filesystem::create_directories(folder);
  // Cut off inside a string, so it does not parse; the page gets null data and no error.
  std::ofstream(folder / "5.json") << "{\"caption\": \"half a dra";
  EXPECT_EQ(call("GetDraft", {5}).value(), Json({{"success", true}, {"data", nullptr}}));
}

}  // namespace
}  // namespace quorvel::app
