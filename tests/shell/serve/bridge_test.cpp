// Browser mode's bridge on real loopback sockets, and the real program
// behind it. The same file builds for Windows, where the process's memory
// and threads are asked of the system instead of /proc.
#include <gtest/gtest.h>
#include <httplib.h>
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <optional>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "shell/serve/bridge_server.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include "system/process.hpp"
#include "system/windows_text.hpp"
#endif

namespace quorvel::shell {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kNoSignal = 0;  // a send on a closed connection fails, it raises nothing
void closeSocket(Socket s) { ::closesocket(s); }
void setTimeout(Socket s, int option, DWORD seconds) {
  const DWORD milliseconds = seconds * 1000;
  ::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&milliseconds), sizeof milliseconds);
}

std::size_t residentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

std::size_t threadCount() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  std::size_t n = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (bool more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    n += entry.th32OwnerProcessID == ::GetCurrentProcessId();
  ::CloseHandle(snapshot);
  return n;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr int kNoSignal = MSG_NOSIGNAL;
void closeSocket(Socket s) { ::close(s); }
void setTimeout(Socket s, int option, long seconds) {
  timeval wait{seconds, 0};
  ::setsockopt(s, SOL_SOCKET, option, &wait, sizeof wait);
}

// Resident memory of this process, from /proc.
std::size_t residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

std::size_t threadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Connections waiting for the listening socket on `port` to accept them:
// the receive queue /proc shows for a socket in LISTEN state.
std::optional<long> acceptQueue(int port) {
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char local[64];
  unsigned state = 0;
  unsigned long sent = 0, waiting = 0;
  while (std::getline(table, line)) {
    if (std::sscanf(line.c_str(), " %*d: %63s %*s %x %lx:%lx", local, &state, &sent, &waiting) != 4) continue;
    const std::string_view address(local);
    const auto colon = address.rfind(':');
    if (state == 0x0A && colon != address.npos && std::stoi(std::string(address.substr(colon + 1)), nullptr, 16) == port)
      return static_cast<long>(waiting);
  }
  return std::nullopt;
}
#endif

Socket connectTo(int port) {
#ifdef _WIN32
  const Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
#else
  const Socket fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closeSocket(fd);
    return kNoSocket;
  }
  return fd;
}

struct RawOutcome {
  int status = 0;             // 0: no answer within ten seconds
  std::size_t bodySent = 0;   // body bytes the server took before it hung up
};

// Sends a request head by hand and reads the answer's status before sending
// any of the body: a refusal must come without reading it. Then offers up to
// `bodyBytes` of body, 1 MiB at a time, and counts what got through before
// the server hung up or stopped taking it.
RawOutcome sendRaw(int port, const std::string& head, std::size_t bodyBytes) {
  RawOutcome outcome;
  const Socket fd = connectTo(port);
  if (fd == kNoSocket) return outcome;
  setTimeout(fd, SO_RCVTIMEO, 10);
  // A server that neither reads nor hangs up (Wine's sockets at times keep
  // such a connection open) has taken what the buffers hold within seconds.
  setTimeout(fd, SO_SNDTIMEO, 2);
  ::send(fd, head.data(), static_cast<int>(head.size()), kNoSignal);
  std::string answer;
  char buffer[4096];
  while (answer.find("\r\n\r\n") == std::string::npos) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  if (answer.starts_with("HTTP/1.1 ")) outcome.status = std::stoi(answer.substr(9, 3));
  static const std::string chunk(kMiB, 'x');
  while (outcome.bodySent < bodyBytes) {
    const auto n = ::send(fd, chunk.data(), static_cast<int>(chunk.size()), kNoSignal);
    if (n <= 0) break;
    outcome.bodySent += static_cast<std::size_t>(n);
  }
  closeSocket(fd);
  return outcome;
}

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

// Nothing of a call's body is read before its Host, Origin and token
// passed, and then only a body that declares a length of at most 1 MiB.
TEST_F(BridgeTest, RefusesBeforeReadingTheBody) {
  const std::string port = std::to_string(server.port());
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  const std::string token = "Authorization: Bearer " + server.token() + "\r\n";
  const std::string huge = "Content-Length: " + std::to_string(200 * kMiB) + "\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  struct Case {
    const char* name;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"no token, 200 MiB declared", "POST /bridge/call HTTP/1.1\r\n" + host + huge, 401},
      {"no token, chunked", "POST /bridge/call HTTP/1.1\r\n" + host + chunked, 401},
      {"wrong token, 200 MiB declared",
       "POST /bridge/call HTTP/1.1\r\n" + host + "Authorization: Bearer 0123\r\n" + huge, 401},
      {"wrong Host", "POST /bridge/call HTTP/1.1\r\nHost: rebound.example:" + port + "\r\n" + token + huge, 403},
      {"foreign Origin", "POST /bridge/call HTTP/1.1\r\n" + host + token + "Origin: http://evil.test\r\n" + huge, 403},
      {"token, chunked", "POST /bridge/call HTTP/1.1\r\n" + host + token + chunked, 411},
      {"token, no length", "POST /bridge/call HTTP/1.1\r\n" + host + token, 411},
      {"token, over 1 MiB", "POST /bridge/call HTTP/1.1\r\n" + host + token + "Content-Length: 1048577\r\n", 413},
      {"token, 200 MiB declared", "POST /bridge/call HTTP/1.1\r\n" + host + token + huge, 413},
      {"a POST elsewhere", "POST /assets/x HTTP/1.1\r\n" + host + huge, 404},
      {"a PUT of the call path", "PUT /bridge/call HTTP/1.1\r\n" + host + token + huge, 404},
  };
  const std::size_t before = residentBytes();
  for (const auto& c : cases) {
    const auto outcome = sendRaw(server.port(), c.head + "\r\n", 200 * kMiB);
    EXPECT_EQ(outcome.status, c.status) << c.name;
    // What socket buffers hold, not the body.
    EXPECT_LT(outcome.bodySent, 32 * kMiB) << c.name;
  }
  EXPECT_LT(residentBytes(), before + 64 * kMiB) << "the refused bodies were read into memory";

  // A call of exactly 1 MiB is still taken.
  Json call = {{"op", "IsAuthenticated"}, {"args", Json::array()}, {"padding", ""}};
  call["padding"] = std::string(kMiB - call.dump().size(), ' ');
  ASSERT_EQ(call.dump().size(), kMiB);
  auto res = http->Post("/bridge/call", {{"Authorization", "Bearer " + server.token()}}, call.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(BridgeTest, RefusesACallNestedTooDeep) {
  for (const std::size_t depth : {65u, 1000u, 100000u}) {
    const std::string body = R"({"op":"ScheduleContent","args":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
    auto res = http->Post("/bridge/call", {{"Authorization", "Bearer " + server.token()}}, body, "application/json");
    ASSERT_TRUE(res) << depth;
    EXPECT_EQ(res->status, 400) << depth;
    EXPECT_EQ(Json::parse(res->body), Json({{"error", "malformed call: JSON nested deeper than 64 levels"}})) << depth;
  }
}

// Connections that send nothing get no thread each; the page's calls go on
// once they are gone.
TEST_F(BridgeTest, ServesConnectionsOnAFixedNumberOfThreads) {
  // The pool starts with the first connection the server takes.
  ASSERT_TRUE(post({{"op", "IsAuthenticated"}, {"args", Json::array()}}, server.token()));
  const std::size_t before = threadCount();
  std::vector<Socket> idle;
  // More than the pool's threads, fewer than the listen queue drops.
  for (int i = 0; i < 40; ++i) {
    const Socket fd = connectTo(server.port());
    ASSERT_NE(fd, kNoSocket);
    idle.push_back(fd);
  }
  // The server has taken every connection off its listen queue.
#ifdef _WIN32
  // Windows shows no listen queue: a call that comes after them is answered
  // only once the server has accepted them all.
  ASSERT_TRUE(post({{"op", "IsAuthenticated"}, {"args", Json::array()}}, server.token()))
      << "the server did not accept the connections";
#else
  for (int i = 0; i < 500 && acceptQueue(server.port()).value_or(0) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(acceptQueue(server.port()), 0) << "the server did not accept the connections";
#endif
  EXPECT_LE(threadCount(), before + 2) << "a thread per connection";
  for (const Socket fd : idle) closeSocket(fd);

  auto res = post({{"op", "IsAuthenticated"}, {"args", Json::array()}}, server.token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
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

#ifdef _WIN32
// The program's path as the build names it; under Wine a host path, which
// Wine gives a drive letter.
std::wstring programPath() {
  using DosFileName = wchar_t*(__cdecl*)(const char*);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto found = kernel ? ::GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
  const auto dosFileName = reinterpret_cast<DosFileName>(reinterpret_cast<void (*)()>(found));
  wchar_t* dos = dosFileName ? dosFileName(QUORVEL_BIN) : nullptr;
  if (!dos) return std::filesystem::path(QUORVEL_BIN).wstring();
  std::wstring path = dos;
  ::HeapFree(::GetProcessHeap(), 0, dos);
  return path;
}

// The real program: its URL line on standard output. It is started and ended
// through the system layer, which ends a child by killing it. There is no
// ffmpeg.exe here, so the App's notice of that comes first.
TEST(BrowserMode, ProgramPrintsItsUrlAndStopsOnSignal) {
  std::stop_source stop;
  std::vector<std::string> lines;
  system::ProcessSpec spec{system::narrow(programPath()), {"--serve", "--port", "0"}};
  spec.timeout = std::chrono::seconds(60);
  auto outcome = system::runProcess(spec, stop.get_token(), [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (line.starts_with("http")) stop.request_stop();
  });
  ASSERT_TRUE(outcome) << outcome.error().cause.message;
  EXPECT_TRUE(outcome->cancelled) << outcome->describe() << "\n" << outcome->stderrTail;
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "ffmpeg init: ffmpeg not found: ffmpeg binary not found (video compression disabled)");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(http://127\.0\.0\.1:\d+/#token=[0-9a-f]{32})"))) << lines[1];
  GTEST_SKIP() << "the stop by Ctrl+Break is not tried: it reaches only a program on the test's own console, "
                  "and a test run has none";
}
#else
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
#endif

}  // namespace
}  // namespace quorvel::shell

namespace quorvel::shell {
namespace {

#ifndef _WIN32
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
#endif

// A compression started through the bridge reports its progress on the
// event stream while the call is still open.
TEST(BrowserMode, CompressionProgressArrivesOnTheEventStream) {
#ifdef _WIN32
  GTEST_SKIP() << "no Windows build of ffmpeg on this machine, and the App looks for ffmpeg.exe";
#else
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
#endif
}

}  // namespace
}  // namespace quorvel::shell
