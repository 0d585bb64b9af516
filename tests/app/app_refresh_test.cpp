// The session outlives a token refresh: against the real local content
// service, which rotates refresh tokens and here takes a spent one not even
// once more, and whose clock the tests move past an access token's lifetime.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "operation_call.hpp"
#include "support/local_service.hpp"
#include "support/service_clock.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

constexpr const char* kEmail = "demo@quorvel.test";
constexpr const char* kRefreshPassword = "refresh-test-password";
// The service's access token lifetime, and a move of its clock past it
// (well within the refresh token's).
constexpr const char* kAccessLifetime = "900";
constexpr int kAccessExpired = 1000;

// Counts the times a file named `name` took its place in `folder`: the token
// store writes a temporary file and renames it over the old one.
class ReplacementCounter {
 public:
  ReplacementCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watch_ = inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~ReplacementCounter() { close(fd_); }
  bool ok() const { return fd_ >= 0 && watch_ >= 0; }

  int count() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return count_;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  std::string name_;
  int fd_ = -1, watch_ = -1;
  int count_ = 0;
};

class RefreshedSession : public ::testing::Test {
 protected:
  testing::TempDir data, home;
  testing::ServiceClock clock;
  testing::LocalService service{data.path(), flags()};

  std::vector<std::string> flags() {
    std::vector<std::string> all{"--demo-password", kRefreshPassword, "--access-ttl", kAccessLifetime,
                                 "--refresh-reuse-window", "0"};
    for (auto& flag : clock.flags()) all.push_back(flag);
    return all;
  }

  std::unique_ptr<App> newApp() {
    auto app = std::make_unique<App>(AppOptions{service.baseURL(), home.path()});
    app->startup({});
    return app;
  }

  storage::StoredTokens saved() { return storage::TokenStore(home.path()).Load().value().value(); }
  std::string folder() { return storage::TokenStore(home.path()).configPath(); }
};

TEST_F(RefreshedSession, ANewStartFindsTheRefreshedPair) {
  ASSERT_FALSE(service.baseURL().empty()) << "the service did not start";
  auto app = newApp();
  ASSERT_TRUE(app->Login(kEmail, kRefreshPassword).Success);
  const auto signedIn = saved();
  const auto brand = app->GetActiveBrandID();

  clock.advance(kAccessExpired);
  auto dashboard = testing::callOperation(*app, "GetDashboard");
  ASSERT_TRUE(dashboard.Success) << dashboard.Error;
  const auto [access, refresh] = app->client().GetTokens();
  ASSERT_NE(refresh, signedIn.RefreshToken) << "the service rotated the refresh token";
  const auto afterRefresh = saved();
  EXPECT_EQ(afterRefresh.AccessToken, access);
  EXPECT_EQ(afterRefresh.RefreshToken, refresh);
  EXPECT_EQ(afterRefresh.ActiveBrand, brand);
  app.reset();

  // The spent refresh token would end the session here; the saved one does not.
  auto restarted = newApp();
  EXPECT_TRUE(restarted->IsAuthenticated());
  EXPECT_EQ(restarted->GetCurrentUser()["email"], kEmail);
  EXPECT_EQ(restarted->GetActiveBrandID(), brand);
  EXPECT_TRUE(restarted->GetBrands().Success);
}

TEST_F(RefreshedSession, CallsRefusedTogetherRefreshAndSaveOnce) {
  ASSERT_FALSE(service.baseURL().empty()) << "the service did not start";
  auto app = newApp();
  ASSERT_TRUE(app->Login(kEmail, kRefreshPassword).Success);
  ReplacementCounter writes(folder(), "tokens.json");
  ASSERT_TRUE(writes.ok()) << std::strerror(errno);

  clock.advance(kAccessExpired);
  constexpr int kCalls = 8;
  std::atomic<int> ok = 0;
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) calls.emplace_back([&] { ok += app->GetBrands().Success ? 1 : 0; });
  for (auto& call : calls) call.join();
  // A second refresh with the spent token would have ended the session.
  EXPECT_EQ(ok, kCalls);
  EXPECT_EQ(writes.count(), 1);
  EXPECT_EQ(saved().RefreshToken, app->client().GetTokens().second);
}

TEST_F(RefreshedSession, SigningOutLeavesNoFileBehind) {
  ASSERT_FALSE(service.baseURL().empty()) << "the service did not start";
  auto app = newApp();
  ASSERT_TRUE(app->Login(kEmail, kRefreshPassword).Success);
  clock.advance(kAccessExpired);
  // The sign-out itself meets the expired token and refreshes on the way.
  app->Logout();
  EXPECT_FALSE(std::filesystem::exists(folder() + "/tokens.json"));
  EXPECT_FALSE(newApp()->IsAuthenticated());
}

}  // namespace
}  // namespace quorvel::app
