// The browser sign-in end to end on real sockets: a stand-in for the
// service's start page (a cpp-httplib server), the system browser opener set
// up to run this executable as a small browser (it follows redirects and
// writes down the page it ends on), and the flow's loopback listener.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "oauth/server.hpp"
#include "system/open_url.hpp"
#include "support/stand_in_browser.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvel;
using namespace quorvel::oauth;
using quorvel::testing::Visit;

namespace {

// Stands in for the service's Google start page. Given a callback by
// `onStart`, it sends the browser straight back to the listener with the
// path and query that makes from the flow's state; without one it just
// answers, and the test talks to the listener itself.
class FakeService {
 public:
  struct Start {
    std::string path;
    std::string query;
    int port = 0;
    std::string state;
  };
  using Callback = std::function<std::optional<std::string>(const std::string& state)>;

  FakeService() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Start start;
      start.path = req.path;
      const auto q = req.target.find('?');
      start.query = q == std::string::npos ? "" : req.target.substr(q + 1);
      start.port = std::atoi(req.get_param_value("port").c_str());
      start.state = req.get_param_value("state");
      std::optional<std::string> target;
      {
        std::lock_guard lock(mu_);
        starts_.push_back(start);
        if (callback_) target = callback_(start.state);
      }
      changed_.notify_all();
      if (target) res.set_redirect("http://127.0.0.1:" + std::to_string(start.port) + *target);
      else res.set_content("Continue in the app.", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~FakeService() {
    server_.stop();
    thread_.join();
  }

  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

  void onStart(Callback callback) {
    std::lock_guard lock(mu_);
    callback_ = std::move(callback);
  }

  std::vector<Start> starts() {
    std::lock_guard lock(mu_);
    return starts_;
  }

  // The n-th visit of the start page (from 1), once it has happened.
  Start waitForStart(std::size_t n = 1) {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, 20s, [&] { return starts_.size() >= n; });
    if (starts_.size() < n) throw std::runtime_error("the browser never reached the start page");
    return starts_[n - 1];
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Start> starts_;
  Callback callback_;
};

class BrowserSignIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = fs::temp_directory_path() / ("quorvel-oauth-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directory(home));
    quorvel::testing::installStandInBrowser(home);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  void TearDown() override {
    // Every browser this test started has finished writing down its visit.
    for (const auto& start : service.starts()) visitOf(start.state);
  }

  // The page the browser ended on in the flow with `state`.
  static Visit visitOf(const std::string& state) { return quorvel::testing::visitOf(home, state); }

  // Starts a flow on its own thread; `waiting` is set once it can be cancelled.
  std::future<Result<OAuthResult>> startFlow(FlowOptions options, std::promise<void>* waiting = nullptr) {
    if (waiting) options.onWaiting = [waiting](const std::string&) { waiting->set_value(); };
    return std::async(std::launch::async,
                      [this, base = service.baseURL(), options] { return flows.StartOAuthFlow(base, options); });
  }

  static inline fs::path home;
  FakeService service;
  OAuthFlows flows;
};

const std::string timedOut = "login timed out - no response received within 5m0s";

TEST_F(BrowserSignIn, TokensComeBackThroughTheBrowser) {
  service.onStart([](const std::string& state) { return "/callback?state=" + state + "&access=acc-1&refresh=ref-1"; });
  auto result = flows.StartOAuthFlow(service.baseURL());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->AccessToken, "acc-1");
  EXPECT_EQ(result->RefreshToken, "ref-1");

  // The start page under the base URL, told the port and a 32-hex state.
  const auto start = service.waitForStart();
  EXPECT_EQ(start.path, "/api/v1/auth/desktop/google/start/");
  EXPECT_TRUE(std::regex_match(start.state, std::regex("[0-9a-f]{32}"))) << start.state;
  EXPECT_EQ(start.query, "port=" + std::to_string(start.port) + "&state=" + start.state);

  const auto visit = visitOf(start.state);
  EXPECT_EQ(visit.status, 200);
  EXPECT_EQ(visit.contentType, "text/html; charset=utf-8");
  EXPECT_NE(visit.page.find("<title>Quorvel - Login Successful</title>"), std::string::npos);
  EXPECT_NE(visit.page.find("&#10003;"), std::string::npos);
  EXPECT_NE(visit.page.find("You are now signed in to <span class=\"brand\">Quorvel</span>. You can close this "
                            "window and return to the desktop app."),
            std::string::npos);

  // One shot: the listener is gone.
  httplib::Client late("127.0.0.1", start.port);
  EXPECT_FALSE(late.Get("/callback"));
}

// What each callback the browser may bring makes of the flow. The error is
// looked at before the state, the state before the tokens; the state is
// compared byte for byte.
TEST_F(BrowserSignIn, EachCallbackEndsTheFlowAsItsQuerySays) {
  const struct {
    const char* name;
    const char* query;  // {S} stands for the flow's state, {S-UPPER} for it in capitals
    const char* error;  // empty: the flow succeeds
    const char* message;  // the failure page's message
    const char* access;
    const char* refresh;
  } cases[] = {
      {"tokens", "access=acc-1&refresh=ref-1&state={S}", "", "", "acc-1", "ref-1"},
      {"access without refresh", "access=acc-2&state={S}", "", "", "acc-2", ""},
      {"tokens shaped like the service's", "state={S}&access=eyJhbGciOi.eyJ1c2VyIjo3fQ.sig-_x&refresh=r.1-_",
       "", "", "eyJhbGciOi.eyJ1c2VyIjo3fQ.sig-_x", "r.1-_"},
      {"error", "error=access_denied", "OAuth error: access_denied", "access_denied", "", ""},
      {"error with valid state and tokens", "error=access_denied&state={S}&access=a&refresh=r",
       "OAuth error: access_denied", "access_denied", "", ""},
      {"error with a wrong state", "error=server_error&state=0123", "OAuth error: server_error", "server_error", "", ""},
      {"error text is escaped on the page", "error=%3Cb%3Enope%3C%2Fb%3E", "OAuth error: <b>nope</b>",
       "&lt;b&gt;nope&lt;/b&gt;", "", ""},
      {"wrong state", "state=0123&access=a", "state mismatch: expected {S}, got 0123",
       "Security validation failed. Please try again.", "", ""},
      {"state differing in case", "state={S-UPPER}&access=a", "state mismatch: expected {S}, got {S-UPPER}",
       "Security validation failed. Please try again.", "", ""},
      {"missing state", "access=a&refresh=r", "state mismatch: expected {S}, got ",
       "Security validation failed. Please try again.", "", ""},
      {"no access token", "state={S}&refresh=r", "no access token in callback",
       "No access token received. Please try again.", "", ""},
      {"empty access token", "state={S}&access=&refresh=r", "no access token in callback",
       "No access token received. Please try again.", "", ""},
      // A one-time code is not what the service sends: without tokens there is no sign-in.
      {"a code instead of tokens", "state={S}&code=c-1", "no access token in callback",
       "No access token received. Please try again.", "", ""},
  };
  auto fill = [](std::string text, const std::string& state) {
    std::string upper = state;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (auto [key, value] : {std::pair{"{S-UPPER}", upper}, std::pair{"{S}", state}}) {
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, std::strlen(key), value);
    }
    return text;
  };

  std::size_t started = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.onStart([&](const std::string& state) { return "/callback?" + fill(c.query, state); });
    auto result = flows.StartOAuthFlow(service.baseURL());
    const auto start = service.waitForStart(++started);
    if (std::string(c.query).find("{S-UPPER}") != std::string::npos) {
      ASSERT_NE(fill("{S-UPPER}", start.state), start.state) << "state without letters";
    }
    const auto visit = visitOf(start.state);
    EXPECT_EQ(visit.contentType, "text/html; charset=utf-8");
    if (*c.error == '\0') {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->AccessToken, c.access);
      EXPECT_EQ(result->RefreshToken, c.refresh);
      EXPECT_EQ(visit.status, 200);
      EXPECT_NE(visit.page.find("<title>Quorvel - Login Successful</title>"), std::string::npos);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, fill(c.error, start.state));
    EXPECT_EQ(visit.status, 400);
    EXPECT_NE(visit.page.find("<title>Quorvel - Login Error</title>"), std::string::npos);
    EXPECT_NE(visit.page.find("<p>" + std::string(c.message) + "</p>"), std::string::npos) << visit.page;
    EXPECT_NE(visit.page.find("Please close this window and try again from <span class=\"brand\">Quorvel</span>."),
              std::string::npos);
  }
}

// Only the first callback counts: a second one, even a good one, neither
// changes the result nor waits for the flow.
TEST_F(BrowserSignIn, OnlyTheFirstCallbackCounts) {
  FlowOptions options;
  std::promise<void> waiting;
  auto flow = startFlow(options, &waiting);
  waiting.get_future().wait();
  const auto start = service.waitForStart();
  httplib::Client listener("127.0.0.1", start.port);
  listener.set_keep_alive(true);
  auto first = listener.Get("/callback?state=wrong&access=a");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 400);
  // The same connection may still be answered while the flow shuts down.
  auto second = listener.Get("/callback?state=" + start.state + "&access=late");
  if (second) {
    EXPECT_EQ(second->status, 200);
  }
  auto result = flow.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "state mismatch: expected " + start.state + ", got wrong");
}

TEST_F(BrowserSignIn, OtherPathsAnswer404AndTheFlowGoesOn) {
  auto flow = startFlow(FlowOptions{});
  const auto start = service.waitForStart();
  httplib::Client listener("127.0.0.1", start.port);
  for (const char* path : {"/", "/favicon.ico", "/callback/", "/login?state=x&access=y"}) {
    SCOPED_TRACE(path);
    auto res = listener.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->body.find("<p>Unknown path. Please use the login link from the app.</p>"), std::string::npos);
  }
  // Any method reaches the callback.
  auto res = listener.Post("/callback?state=" + start.state + "&access=acc-3&refresh=ref-3", "", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto result = flow.get();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->AccessToken, "acc-3");
}

TEST_F(BrowserSignIn, CancelEndsTheWaitWithTheTimeOutText) {
  flows.CancelActiveFlow();  // nothing to cancel yet: no effect, now or on the next flow
  std::promise<void> waiting;
  auto flow = startFlow(FlowOptions{}, &waiting);
  waiting.get_future().wait();
  const auto start = service.waitForStart();

  flows.CancelActiveFlow();
  auto result = flow.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, timedOut);
  flows.CancelActiveFlow();  // the slot is empty again

  httplib::Client listener("127.0.0.1", start.port);
  EXPECT_FALSE(listener.Get("/callback?state=" + start.state + "&access=late"));
}

TEST_F(BrowserSignIn, NoCallbackWithinTheWaitTimesOut) {
  FlowOptions options;
  options.wait = 300ms;
  auto result = flows.StartOAuthFlow(service.baseURL(), options);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "login timed out - no response received within 300ms");
  service.waitForStart();  // the browser did come, just not back
}

// The port and state a start URL carries.
std::pair<int, std::string> portAndState(const std::string& url) {
  std::smatch m;
  std::regex_search(url, m, std::regex("port=([0-9]+)&state=([0-9a-f]+)$"));
  return {std::stoi(m[1].str()), m[2].str()};
}

TEST_F(BrowserSignIn, TwoFlowsAtOnceKeepTheirOwnListenerAndState) {
  // Each flow's start URL, on its way to the browser.
  auto recording = [](std::promise<std::string>& seen) {
    FlowOptions options;
    options.openBrowser = [&seen](const std::string& url) {
      seen.set_value(url);
      return system::OpenURL(url);
    };
    return options;
  };
  std::promise<std::string> firstURL, secondURL;
  std::promise<void> firstWaiting, secondWaiting;
  auto first = startFlow(recording(firstURL), &firstWaiting);
  firstWaiting.get_future().wait();
  auto second = startFlow(recording(secondURL), &secondWaiting);
  secondWaiting.get_future().wait();
  const auto [firstPort, firstState] = portAndState(firstURL.get_future().get());
  const auto [secondPort, secondState] = portAndState(secondURL.get_future().get());
  EXPECT_NE(firstPort, secondPort);
  EXPECT_NE(firstState, secondState);
  service.waitForStart(2);

  // The slot holds the later flow's cancel; the earlier one waits on.
  flows.CancelActiveFlow();
  auto secondResult = second.get();
  ASSERT_FALSE(secondResult);
  EXPECT_EQ(secondResult.error().message, timedOut);

  httplib::Client listener("127.0.0.1", firstPort);
  auto res = listener.Get("/callback?state=" + firstState + "&access=acc-first");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto firstResult = first.get();
  ASSERT_TRUE(firstResult) << firstResult.error().message;
  EXPECT_EQ(firstResult->AccessToken, "acc-first");
}

TEST_F(BrowserSignIn, BrowserThatCannotOpenLeavesTheSlotAlone) {
  std::promise<void> waiting;
  auto running = startFlow(FlowOptions{}, &waiting);
  waiting.get_future().wait();
  service.waitForStart();

  FlowOptions broken;
  int port = 0;
  broken.openBrowser = [&](const std::string& url) -> Result<void> {
    port = portAndState(url).first;
    return fail("xdg-open: no method available for opening it");
  };
  auto failed = flows.StartOAuthFlow(service.baseURL(), broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "failed to open browser: xdg-open: no method available for opening it");
  httplib::Client closed("127.0.0.1", port);
  EXPECT_FALSE(closed.Get("/callback"));

  // The slot still holds the running flow's cancel.
  flows.CancelActiveFlow();
  auto result = running.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, timedOut);
}

TEST(Durations, PrintLikeTheErrorTextsWantThem) {
  EXPECT_EQ(formatDuration(5min), "5m0s");
  EXPECT_EQ(formatDuration(90s), "1m30s");
  EXPECT_EQ(formatDuration(1h), "1h0m0s");
  EXPECT_EQ(formatDuration(2h + 3min + 4050ms), "2h3m4.05s");
  EXPECT_EQ(formatDuration(1500ms), "1.5s");
  EXPECT_EQ(formatDuration(300ms), "300ms");
  EXPECT_EQ(formatDuration(0ms), "0s");
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = quorvel::testing::runStandInBrowser(argc, argv); status >= 0) return status;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
