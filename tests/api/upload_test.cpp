// The storage PUT: one request with the file streamed from disk and only the
// Content-Type and Content-Length headers; a stall limit, not a total one.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>
#else
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "api/upload.hpp"
#include "support/fake_service.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::api {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;

// Peak resident memory of this process so far, in bytes; and a socket's end.
#ifdef _WIN32
using socklen_t = int;
long long peakMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<long long>(counters.PeakWorkingSetSize);
}
void closeSocket(SOCKET socket) { closesocket(socket); }
#else
long long peakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}
void closeSocket(int socket) { close(socket); }
#endif

class UploadTest : public ::testing::Test {
 protected:
  FakeService service;
  testing::TempDir temp;
  const fs::path dir{temp.path()};
  int storageStatus = 200;

  void SetUp() override {
    service.on("PUT", "/bucket/b7/clip.mp4", [this](const RecordedRequest&) { return Reply{storageStatus, ""}; },
               /*raw=*/true);
  }
  std::string uploadURL() const {
    return "http://127.0.0.1:" + std::to_string(service.port()) + "/bucket/b7/clip.mp4?X-Signature=abc%2Fdef";
  }
  fs::path writeFile(const std::string& name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
  }
  // A file of `size` bytes that takes no room on disk.
  fs::path sparseFile(const std::string& name, std::uintmax_t size) {
    std::ofstream(dir / name).close();
    fs::resize_file(dir / name, size);
    return dir / name;
  }
  Result<void> upload(const fs::path& path, const std::string& contentType, UploadLimits limits = {}) {
    auto opened = system::RegularFile::open(path.string());
    if (!opened) return std::unexpected(opened.error());
    UploadFile file(*opened);
    return UploadToPresigned(uploadURL(), file, contentType, limits);
  }
  // Opens `path` as the App does before an upload; the test fails when it cannot.
  system::RegularFile open(const fs::path& path) {
    auto opened = system::RegularFile::open(path.string());
    EXPECT_TRUE(opened) << opened.error().message;
    return std::move(opened.value());
  }
  RecordedRequest onlyPut() {
    auto sent = service.requests();
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? RecordedRequest{} : sent.back();
  }
};

// Headers as sent, without the ones the test server adds about the peer.
std::set<std::string> headerNames(const RecordedRequest& r) {
  std::set<std::string> names;
  for (const auto& [name, value] : r.headers)
    if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) names.insert(name);
  return names;
}

TEST_F(UploadTest, SendsTheBytesWithOnlyItsTwoHeaders) {
  const std::string content = "\x89PNG\r\n\x1a\n and the rest of the picture";
  ASSERT_TRUE(upload(writeFile("a.png", content), "image/png"));
  const auto put = onlyPut();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.target, "/bucket/b7/clip.mp4?X-Signature=abc%2Fdef");  // the URL exactly as presigned
  EXPECT_EQ(put.body, content);
  EXPECT_EQ(put.header("Content-Type"), "image/png");
  EXPECT_EQ(put.header("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(headerNames(put), (std::set<std::string>{"Host", "Content-Type", "Content-Length"}));
}

TEST_F(UploadTest, StatusBelow300IsSuccess) {
  const auto path = writeFile("a.jpg", "jpeg bytes");
  const std::pair<int, std::string> cases[] = {
      {200, ""}, {201, ""}, {204, ""},
      {300, "upload returned status 300"}, {403, "upload returned status 403"}, {500, "upload returned status 500"},
  };
  for (const auto& [status, error] : cases) {
    SCOPED_TRACE(status);
    storageStatus = status;
    auto sent = upload(path, "image/jpeg");
    EXPECT_EQ(sent ? "" : sent.error().message, error);
  }
  EXPECT_EQ(service.requests().size(), std::size(cases));  // one PUT each, never repeated
}

TEST_F(UploadTest, AZeroByteFileIsAPutWithLengthZero) {
  ASSERT_TRUE(upload(writeFile("empty.mp4", ""), "video/mp4"));
  const auto put = onlyPut();
  EXPECT_EQ(put.header("Content-Length"), "0");
  EXPECT_EQ(put.bodySize, 0u);
}

TEST_F(UploadTest, ALargeFileStreamsInConstantMemory) {
#ifdef _WIN32
  GTEST_SKIP() << "under Wine a streamed upload moves less than a megabyte a second, so a file large enough "
                  "to show the memory staying flat takes minutes; the Linux run checks it";
#endif
  constexpr std::uintmax_t size = std::uintmax_t{1} << 30;  // 1 GiB
  constexpr long long bound = 64ll << 20;
  const auto path = sparseFile("big.mp4", size);
  const long long before = peakMemory();
  auto sent = upload(path, "video/mp4");
  const long long growth = peakMemory() - before;
  ASSERT_TRUE(sent) << sent.error().message;
  const auto put = onlyPut();
  EXPECT_EQ(put.header("Content-Length"), std::to_string(size));
  EXPECT_EQ(put.bodySize, size);
  EXPECT_LT(growth, bound) << "peak memory grew by " << growth << " bytes";
}

TEST_F(UploadTest, AFileCutShortWhileSendingFailsAsARead) {
  const auto path = sparseFile("shrinks.mp4", 4 << 20);
  const auto opened = open(path);
  UploadFile file(opened);
  fs::resize_file(path, 1 << 20);  // after its length was announced
  auto sent = UploadToPresigned(uploadURL(), file, "video/mp4");
  ASSERT_FALSE(sent);
  ASSERT_TRUE(file.readError().has_value());
  EXPECT_EQ(file.readError()->message, "read " + path.string() + ": file ended before its 4194304 bytes");
  EXPECT_EQ(sent.error().message, "upload request failed: " + file.readError()->message);
}

// Only an opened plain file can be sent; the rest fail before any request.
TEST_F(UploadTest, FilesThatCannotBeSent) {
  const auto missing = (dir / "missing.mp4").string();
  EXPECT_EQ(upload(missing, "video/mp4").error().message, "open " + missing + ": no such file or directory");
  EXPECT_EQ(upload(dir, "video/mp4").error().message, "open " + dir.string() + ": is a directory");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(UploadTest, RequestsThatCannotBeBuiltOrSent) {
  const auto path = writeFile("a.jpg", "jpeg");
  const std::pair<std::string, std::string> cases[] = {
      {"", "failed to create upload request: "},
      {"not a url", "failed to create upload request: "},
      {"http://127.0.0.1:1/closed", "upload request failed: "},
      {"ftp://127.0.0.1/file", "upload request failed: "},
      {"file:///etc/passwd", "upload request failed: "},
  };
  for (const auto& [url, prefix] : cases) {
    SCOPED_TRACE(url);
    const auto opened = open(path);
    UploadFile file(opened);
    auto sent = UploadToPresigned(url, file, "image/jpeg");
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().message.starts_with(prefix)) << sent.error().message;
  }
  const auto opened = open(path);
  UploadFile file(opened);
  auto injected = UploadToPresigned(uploadURL(), file, "image/jpeg\r\nX-Evil: 1");
  ASSERT_FALSE(injected);
  EXPECT_TRUE(injected.error().message.starts_with("failed to create upload request: "));
  EXPECT_TRUE(service.requests().empty());
}

// A peer that takes the connection but never reads: once the socket buffers
// are full no byte moves, and the stall limit ends the transfer.
TEST_F(UploadTest, AStalledTransferFails) {
  const auto listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(listener, static_cast<decltype(listener)>(-1));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  const auto opened = open(sparseFile("stuck.mp4", 256 << 20));
  UploadFile file(opened);
  auto sent = UploadToPresigned("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/put", file,
                                "video/mp4", {.connectTimeoutSeconds = 5, .stallSeconds = 1});
  closeSocket(listener);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().message.starts_with("upload request failed: ")) << sent.error().message;
  EXPECT_FALSE(file.readError().has_value());
}

// The thinning of byte reports, without a transfer: what passes depends only
// on the interval and on the bytes moving forward.
TEST(ByteProgressThrottle, PassesForwardMovesAndTheEndOnce) {
  using Reports = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  Reports seen;
  auto record = [&](std::uint64_t sent, std::uint64_t total) { seen.emplace_back(sent, total); };

  // A long interval: only the end comes through, once.
  ByteProgressThrottle slow(100, record, std::chrono::hours(1));
  for (std::uint64_t sent : {10, 50, 99, 100, 100}) slow.update(sent);
  slow.finish();
  EXPECT_EQ(seen, (Reports{{100, 100}}));

  // No interval: every forward move, none backwards (a rewound transfer).
  seen.clear();
  ByteProgressThrottle eager(100, record, std::chrono::milliseconds(0));
  for (std::uint64_t sent : {10, 10, 40, 20, 60, 250}) eager.update(sent);  // beyond the size counts as the end
  eager.update(100);
  eager.finish();
  EXPECT_EQ(seen, (Reports{{10, 100}, {40, 100}, {60, 100}, {100, 100}}));

  // An empty file ends at once; a transfer that ended without reaching the end
  // is finished by the caller.
  seen.clear();
  ByteProgressThrottle empty(0, record);
  empty.finish();
  EXPECT_EQ(seen, (Reports{{0, 0}}));
}

TEST_F(UploadTest, ReportsBytesOnTheCallingThreadEndingWithTheSize) {
  constexpr std::uint64_t size = 6u << 20;
  const auto opened = open(sparseFile("clip.mp4", size));
  UploadFile file(opened);
  std::vector<std::uint64_t> sent;
  const auto caller = std::this_thread::get_id();
  bool sameThread = true;
  auto done = UploadToPresigned(uploadURL(), file, "video/mp4", {}, [&](std::uint64_t n, std::uint64_t total) {
    EXPECT_EQ(total, size);
    sameThread = sameThread && std::this_thread::get_id() == caller;
    sent.push_back(n);
  });
  ASSERT_TRUE(done) << done.error().message;
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(std::adjacent_find(sent.begin(), sent.end(), std::greater_equal<>()) == sent.end())
      << "not strictly rising";
  EXPECT_EQ(sent.back(), size);
  EXPECT_TRUE(sameThread);
}

}  // namespace
}  // namespace quorvel::api
