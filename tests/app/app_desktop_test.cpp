// The App's side of the desktop: desktop notifications reach the notifier the
// shell gave, and running uploads are counted for the window's close.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "support/fake_service.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;

// Checks what the App does for the desktop shell: handing on notifications and counting the
// uploads under way. Calls enter by name through the operation table, as the page makes them.
// RecordingNotifier takes the shell's place and keeps what it is shown, while the upload test
// reads the count from inside the fake storage's handler, the one moment when a transfer is sure
// to be running.
class RecordingNotifier final : public DesktopNotifier {
 public:
  // The tests read and clear the list without the lock right after a call, which holds only while
  // show() has finished before the call returns.
  void show(const DesktopNotification& notification) override {
    std::lock_guard lock(mu);
    shown.push_back(notification);
  }
  std::mutex mu;
  std::vector<DesktopNotification> shown;
};

class AppDesktopTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  FakeService service;
  App app{AppOptions{service.baseURL(), home.path()}};
  OperationTable operations = makeOperationTable(app);
};

TEST_F(AppDesktopTest, NotificationsReachTheShellsNotifier) {
  // Browser mode gives none: the call still succeeds and shows nothing.
  EXPECT_EQ(operations.call("ShowDesktopNotification", {"Post published", "Spring sale is live", "calendar:2026-12-16"}),
            Json(nullptr));

  auto notifier = std::make_shared<RecordingNotifier>();
  app.setDesktopNotifier(notifier);
  struct Case {
    Json args;
    std::vector<std::string> shown;  // title, body, target; empty: nothing shown
  };
  // An empty title is replaced by a default one as long as there is a body; with both empty
  // nothing is shown, even when a target is given.
  const Case cases[] = {
      {{"Post published", "Spring sale is live on <b>Instagram</b>", "calendar:2026-12-16"},
       {"Post published", "Spring sale is live on <b>Instagram</b>", "calendar:2026-12-16"}},
      {{"", "Failed to publish", ""}, {"Quorvel", "Failed to publish", ""}},
      {{"", "", "calendar:2026-12-16"}, {}},
  };
  for (const auto& c : cases) {
    notifier->shown.clear();
    const auto result = operations.call("ShowDesktopNotification", c.args);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, Json(nullptr));
    if (c.shown.empty()) {
      EXPECT_TRUE(notifier->shown.empty()) << c.args.dump();
      continue;
    }
    ASSERT_EQ(notifier->shown.size(), 1u) << c.args.dump();
    EXPECT_EQ(notifier->shown[0].title, c.shown[0]);
    EXPECT_EQ(notifier->shown[0].body, c.shown[1]);
    EXPECT_EQ(notifier->shown[0].target, c.shown[2]);
  }

  notifier->shown.clear();
  // A wrong type is refused by the table, so there is an error and no result. Arguments are
  // counted from 1: the number at index 1 is "argument 2".
  const auto wrong = operations.call("ShowDesktopNotification", {"Post published", 3, ""});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "ShowDesktopNotification: expected text for argument 2");
  EXPECT_TRUE(notifier->shown.empty());
}

TEST_F(AppDesktopTest, AnUploadCountsAsRunningWorkUntilItEnds) {
  testing::TempDir files;
  const std::string path = files.file("sun.png");
  // The length is given because the bytes contain zeros; without it the string would end at the
  // first one.
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
  app.client().SetTokens("acc", "ref");

  // Stays -1 if the storage is never reached, which differs from a handler that ran and saw 0.
  int countDuringUpload = -1;
  service.reply("POST", "/media/upload/presigned/", 200,
                Json{{"upload_url", "http://127.0.0.1:" + std::to_string(service.port()) + "/bucket/sun"},
                     {"storage_path", "brands/3/sun.png"},
                     {"public_url", "https://cdn.example/brands/3/sun.png"},
                     {"content_type", "image/png"}});
  service.on(
      "PUT", "/bucket/sun",
      [&](const RecordedRequest&) {
        // The upload is still waiting for this reply, so it must be counted now.
        countDuringUpload = app.runningWork().count();
        return Reply{500, ""};
      },
      true);

  EXPECT_EQ(app.runningWork().count(), 0);
  const auto result = operations.call("UploadLocalFile", {path});
  ASSERT_TRUE(result);
  // The storage's 500 ends the upload before finalizing, so that step needs no reply here.
  EXPECT_EQ((*result)["success"], false);  // a failed upload ends its count too
  EXPECT_EQ(countDuringUpload, 1);
  EXPECT_EQ(app.runningWork().count(), 0);
}

}  // namespace
}  // namespace quorvel::app
