// The Windows window's parts that run without a browser or a display: the
// browser found through the user's "App Paths" entry and the arguments it is
// started with, the end of its session, the hand-over of a later start's files
// and links through the instance pipe, and the page's open requests.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/events.hpp"
#include "shell/window/windows/app_browser.hpp"
#include "shell/window/windows/open_requests.hpp"
#include "shell/window/windows/single_instance.hpp"
#include "windows/windows_test_support.hpp"

namespace quorvel::shell {
namespace {

using namespace std::chrono_literals;
using testing::WindowsTempDir;

std::string standIn() { return testing::thisProgramFolder() + "\\windows_browser_stand_in.exe"; }

std::vector<std::string> linesIn(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The user's "App Paths" entry for msedge.exe, pointing at the stand-in for
// the test's length.
class RegisteredEdge {
 public:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  explicit RegisteredEdge(const std::string& path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ok_ = ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, &disposition) ==
          ERROR_SUCCESS;
    if (!ok_) return;
    mine_ = disposition == REG_CREATED_NEW_KEY;
    const std::wstring value = L"\"" + system::widen(path).value() + L"\"";
    if (mine_) {
      ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
  }
  ~RegisteredEdge() {
    if (mine_) ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  }
  bool ok() const { return ok_; }
  bool mine() const { return mine_; }

 private:
  bool ok_ = false;
  bool mine_ = false;
};

TEST(WindowsAppBrowser, FoundThroughTheUsersAppPathsAndStartedInAppMode) {
  RegisteredEdge edge(standIn());
  ASSERT_TRUE(edge.ok());
  if (!edge.mine()) GTEST_SKIP() << "this user has an App Paths entry for msedge.exe of their own; not the test's to change";
  const auto found = findAppBrowser();
  ASSERT_TRUE(found);
  EXPECT_EQ(std::filesystem::canonical(testing::pathOf(*found)), std::filesystem::canonical(testing::pathOf(standIn())));

  // The URL's fragment and the profile's blank and letters beyond ASCII
  // reach the browser as they are.
  WindowsTempDir profile;
  const std::string url = "http://127.0.0.1:49152/#token=0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(showInAppBrowser(*found, url, profile.path(), {}));
  EXPECT_EQ(linesIn(testing::readFile(profile.file("arguments.txt"))),
            (std::vector<std::string>{"--app=" + url, "--user-data-dir=" + profile.path(), "--no-first-run",
                                      "--no-default-browser-check", "--window-size=1280,800"}));
}

TEST(WindowsAppBrowser, AStopEndsTheBrowser) {
  WindowsTempDir profile;
  testing::writeFile(profile.file("keep-open"), "");
  std::stop_source stop;
  auto shown = std::async(std::launch::async,
                          [&] { return showInAppBrowser(standIn(), "http://127.0.0.1:1/", profile.path(), stop.get_token()); });
  while (!std::filesystem::exists(testing::pathOf(profile.file("arguments.txt")))) std::this_thread::sleep_for(10ms);
  stop.request_stop();
  const auto result = shown.get();  // the stand-in would stay for as long as keep-open is there
  EXPECT_TRUE(result) << result.error().message;
}

TEST(WindowsAppBrowser, TheProfileFolderIsMadeUnderLocalAppData) {
  const auto folder = browserProfileFolder();
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_TRUE(folder->ends_with("\\Quorvel\\Browser")) << *folder;
  EXPECT_TRUE(std::filesystem::is_directory(testing::pathOf(*folder)));
}

TEST(WindowsOpenRequests, ItemsForLinksAndFiles) {
  wchar_t cwd[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, cwd);
  std::string here = system::narrow(cwd);
  if (!here.ends_with('\\')) here += '\\';
  const struct {
    std::string arg;
    Json item;
  } cases[] = {
      {"quorvel://calendar/2026-12-16", {{"uri", "quorvel://calendar/2026-12-16"}}},
      {"C:\\Users\\Ana\\clip 1.mp4", {{"uri", "file:///C:/Users/Ana/clip%201.mp4"}, {"path", "C:\\Users\\Ana\\clip 1.mp4"}}},
      {"D:/Müller/a#b%.png", {{"uri", "file:///D:/M%C3%BCller/a%23b%25.png"}, {"path", "D:\\Müller\\a#b%.png"}}},
      {"\\\\server\\share\\x.mp4", {{"uri", "file://server/share/x.mp4"}, {"path", "\\\\server\\share\\x.mp4"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(openRequestItem(c.arg), c.item) << c.arg;
  // A relative path is taken in the working folder.
  EXPECT_EQ(openRequestItem("clip.mp4")["path"], here + "clip.mp4");
  EXPECT_EQ(absoluteOpenArgument("quorvel://x"), "quorvel://x");
}

TEST(WindowsOpenRequests, WaitForThePageToListenThenGoInOrder) {
  app::EventHub events;
  PageOpenRequests opens(events);
  opens.add({"quorvel://a", "C:\\b.mp4"});
  std::this_thread::sleep_for(200ms);  // nobody listens: they wait

  std::mutex mu;
  std::condition_variable arrived;
  std::vector<Json> seen;
  const auto id = events.attach([&](std::string_view name, const Json& items) {
    std::lock_guard lock(mu);
    EXPECT_EQ(name, "app:open");
    seen.push_back(items);
    arrived.notify_all();
  });
  opens.add({"quorvel://c"});
  std::unique_lock lock(mu);
  ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[0], Json::array({openRequestItem("quorvel://a")}));
  EXPECT_EQ(seen[1], Json::array({openRequestItem("C:\\b.mp4")}));
  EXPECT_EQ(seen[2], Json::array({openRequestItem("quorvel://c")}));
  lock.unlock();
  events.detach(id);
}

std::string uniqueName(const char* what) {
  return std::string("com.quorvel.Test-") + what + "-" + std::to_string(::GetCurrentProcessId());
}

TEST(WindowsSingleInstance, TheFirstHoldsTheNameUntilItEnds) {
  const std::string name = uniqueName("lock");
  {
    auto first = InstanceLock::take(name);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(first->first());
    auto second = InstanceLock::take(name);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->first());
  }
  auto again = InstanceLock::take(name);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->first());
}

// Writes one raw message to the pipe, as a stranger might.
void writeRaw(const std::string& pipe, const std::string& bytes) {
  const std::wstring name = system::widen(pipe).value();
  HANDLE h = INVALID_HANDLE_VALUE;
  // Busy while the server readies the pipe for its next writer.
  for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
    h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) ::WaitNamedPipeW(name.c_str(), 100);
  }
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::FlushFileBuffers(h);
  ::CloseHandle(h);
}

TEST(WindowsSingleInstance, ALaterStartHandsItsListToTheRunningOne) {
  const auto pipe = instancePipeName(uniqueName("pipe"));
  ASSERT_TRUE(pipe) << pipe.error().message;
  EXPECT_TRUE(pipe->starts_with("\\\\.\\pipe\\com.quorvel.Test-pipe-")) << *pipe;

  std::mutex mu;
  std::condition_variable arrived;
  std::vector<std::vector<std::string>> received;
  auto server = HandOverServer::start(*pipe, [&](std::vector<std::string> open) {
    std::lock_guard lock(mu);
    received.push_back(std::move(open));
    arrived.notify_all();
  });
  ASSERT_TRUE(server) << server.error().message;
  // The name is taken: a second server (or a squatter's) cannot serve it.
  EXPECT_FALSE(HandOverServer::start(*pipe, [](std::vector<std::string>) {}));

  // What is not a JSON array, or is larger than a message may be, is ignored
  // and the pipe serves on.
  writeRaw(*pipe, "not json");
  writeRaw(*pipe, "{\"open\": []}");
  writeRaw(*pipe, "[\"" + std::string(kMaxHandOverBytes, 'x') + "\"]");
  const std::vector<std::string> open = {"quorvel://calendar/2026-12-16", "C:\\Users\\Ana\\Müller 日本.mp4"};
  ASSERT_TRUE(handOver(*pipe, open));
  ASSERT_TRUE(handOver(*pipe, {}));

  std::unique_lock lock(mu);
  ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return received.size() == 2; }));
  EXPECT_EQ(received[0], open);
  EXPECT_TRUE(received[1].empty());
  EXPECT_EQ(received.size(), 2u);

  const auto tooMuch = handOver(*pipe, {std::string(kMaxHandOverBytes, 'x')});
  ASSERT_FALSE(tooMuch);
  EXPECT_EQ(tooMuch.error().message, "cannot hand over to the running Quorvel: more than 64 KiB of files and links");
}

}  // namespace
}  // namespace quorvel::shell
