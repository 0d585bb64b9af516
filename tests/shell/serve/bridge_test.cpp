#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "shell/serve/bridge_server.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::shell {
namespace {

class BridgeTest : public ::testing::Test {
 protected:
  app::App app{app::AppOptions{"http://127.0.0.1:1/api/v1", ""}};
  app::OperationTable operations = app::makeOperationTable(app);
  BridgeServer server{app, operations};
  std::unique_ptr<httplib::Client> http;

  void SetUp() override {
    ASSERT_TRUE(server.start(0));
    http = std::make_unique<httplib::Client>("127.0.0.1", server.port());
  }

  httplib::Result post(const Json& body, const std::string& token, httplib::Headers extra = {}) {
    extra.emplace("Authorization", "Bearer " + token);
    return http->Post("/bridge/call", extra, body.dump(), "application/json");
  }
};

TEST_F(BridgeTest, PrintsAUrlWithAFreshToken) {
  EXPECT_TRUE(std::regex_match(server.url(), std::regex(R"(http://127\.0\.0\.1:\d+/#token=[0-9a-f]{32})")));
  BridgeServer other{app, operations};
  EXPECT_NE(other.token(), server.token());
}

TEST_F(BridgeTest, ServesThePageWithoutAToken) {
  auto res = http->Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/html", 0), 0u);
  EXPECT_FALSE(res->get_header_value("Content-Security-Policy").empty());
  EXPECT_EQ(http->Get("/assets/missing.js")->status, 404);
}

// Compressing answers over loopback costs far more time than it saves, so
// even a browser that asks for brotli or gzip gets them as they are.
TEST_F(BridgeTest, AnswersAreNeverCompressed) {
  const httplib::Headers askForCompression{{"Accept-Encoding", "br, gzip, deflate"}};
  auto page = http->Get("/", askForCompression);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_FALSE(page->has_header("Content-Encoding"));
  auto call = post({{"op", "IsAuthenticated"}, {"args", Json::array()}}, server.token(), askForCompression);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 200);
  EXPECT_FALSE(call->has_header("Content-Encoding"));
}

TEST_F(BridgeTest, CallsAnswerThroughTheTable) {
  auto res = post({{"op", "IsAuthenticated"}, {"args", Json::array()}}, server.token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(Json::parse(res->body), Json({{"result", false}}));

  res = post({{"op", "GetBrands"}, {"args", Json::array()}}, server.token());
  EXPECT_EQ(res->status, 200);
  const Json brands = Json::parse(res->body)["result"];
  EXPECT_EQ(brands["success"], false);
  EXPECT_EQ(brands["error"].get<std::string>().rfind("request failed: ", 0), 0u);
}

TEST_F(BridgeTest, RefusesBadCalls) {
  struct Case {
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {"{not json", "malformed call: expected a JSON object"},
      {R"({"args": []})", "malformed call: \"op\" must be text"},
      {R"({"op": "IsAuthenticated", "args": 1})", "malformed call: \"args\" must be a list"},
      {R"({"op": "Nope", "args": []})", "unknown operation: Nope"},
      {R"({"op": "SwitchBrand", "args": ["x"]})", "SwitchBrand: expected a whole number for argument 1"},
      {R"({"op": "SwitchBrand", "args": []})", "SwitchBrand: expected 1 argument, got 0"},
  };
  for (const auto& c : cases) {
    auto res = http->Post("/bridge/call", {{"Authorization", "Bearer " + server.token()}}, c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << c.body;
    EXPECT_EQ(Json::parse(res->body), Json({{"error", c.error}})) << c.body;
  }
}

TEST_F(BridgeTest, RefusesOtherTokensHostsAndOrigins) {
  const Json body = {{"op", "IsAuthenticated"}, {"args", Json::array()}};
  std::string wrong = server.token();
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(post(body, wrong)->status, 401);
  EXPECT_EQ(post(body, "")->status, 401);
  EXPECT_EQ(http->Post("/bridge/call", body.dump(), "application/json")->status, 401);
  EXPECT_EQ(http->Get("/bridge/events?token=" + wrong)->status, 401);

  const std::string port = std::to_string(server.port());
  EXPECT_EQ(post(body, server.token(), {{"Host", "evil.test:" + port}})->status, 403);
  EXPECT_EQ(post(body, server.token(), {{"Origin", "http://evil.test"}})->status, 403);
  EXPECT_EQ(post(body, server.token(), {{"Origin", "http://127.0.0.1:" + port + ".evil.test"}})->status, 403);
  EXPECT_EQ(post(body, server.token(), {{"Origin", "null"}})->status, 403);
  EXPECT_EQ(http->Get("/", {{"Host", "rebound.example:" + port}})->status, 403);

  EXPECT_EQ(post(body, server.token(), {{"Origin", "http://localhost:" + port}})->status, 200);
  EXPECT_EQ(post(body, server.token(), {{"Host", "localhost:" + port}})->status, 200);
}

TEST_F(BridgeTest, EventsReachEveryListener) {
  std::atomic<int> connected = 0;
  std::vector<std::string> received(2);
  std::vector<std::thread> listeners;
  for (int i = 0; i < 2; ++i) {
    listeners.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.port());
      client.Get("/bridge/events?token=" + server.token(), [&](const char* data, size_t size) {
        received[i].append(data, size);
        if (received[i].find("connected") != std::string::npos && received[i].size() == 13) ++connected;
        return received[i].find("event: brand:switched") == std::string::npos;
      });
    });
  }
  for (int i = 0; i < 200 && connected < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(connected, 2);
  app.events().emit("brand:switched", Json::array({12}));
  for (auto& t : listeners) t.join();
  for (const auto& text : received) {
    EXPECT_NE(text.find("event: brand:switched\ndata: [12]\n\n"), std::string::npos) << text;
  }
}

// The real program: one line on standard output, and SIGTERM ends it with 0.
TEST(BrowserMode, ProgramPrintsItsUrlAndStopsOnSignal) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("HOME", "/nonexistent-home", 1);
    execl(QUORVEL_BIN, QUORVEL_BIN, "--serve", "--port", "0", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(http://127\.0\.0\.1:\d+/#token=[0-9a-f]{32})"))) << line;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string rest;
  while (read(out[0], &c, 1) == 1) rest += c;
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(rest, "");  // exactly one line
}

}  // namespace
}  // namespace quorvel::shell

namespace quorvel::shell {
namespace {

int runQuietly(std::vector<std::string> argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A compression started through the bridge reports its progress on the
// event stream while the call is still open.
TEST(BrowserMode, CompressionProgressArrivesOnTheEventStream) {
  testing::TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  ASSERT_EQ(runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=duration=2:size=640x360:rate=10",
                        "-pix_fmt", "yuv420p", clip}),
            0);

  app::App app{app::AppOptions{"http://127.0.0.1:1/api/v1", dir.path()}};
  auto operations = app::makeOperationTable(app);
  std::stop_source stop;
  app.startup(stop.get_token());
  ASSERT_TRUE(app.IsFFmpegAvailable());
  BridgeServer server{app, operations};
  ASSERT_TRUE(server.start(0));

  std::atomic<bool> connected = false;
  std::string stream;
  std::thread listener([&] {
    httplib::Client client("127.0.0.1", server.port());
    client.Get("/bridge/events?token=" + server.token(), [&](const char* data, size_t size) {
      stream.append(data, size);
      connected = true;
      return stream.find("event: ffmpeg:progress") == std::string::npos;
    });
  });
  for (int i = 0; i < 200 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(connected);

  httplib::Client http("127.0.0.1", server.port());
  http.set_read_timeout(120, 0);
  const Json call = {{"op", "CompressVideo"}, {"args", Json::array({clip, 320, 180, "", 30})}};
  auto res = http.Post("/bridge/call", {{"Authorization", "Bearer " + server.token()}}, call.dump(), "application/json");
  listener.join();
  ASSERT_TRUE(res);
  const Json result = Json::parse(res->body)["result"];
  EXPECT_EQ(result["success"], true) << res->body;
  EXPECT_NE(stream.find("event: ffmpeg:progress\ndata: ["), std::string::npos) << stream;
  if (result["data"].is_object()) std::filesystem::remove(result["data"]["output_path"].get<std::string>());
}

}  // namespace
}  // namespace quorvel::shell
