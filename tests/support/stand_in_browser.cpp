#include "support/stand_in_browser.hpp"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace quorvel::testing {
namespace {

constexpr std::string_view browseFlag = "--browse";
constexpr const char* logVariable = "QUORVEL_TEST_BROWSER_LOG";

int browse(const std::string& url) {
  std::smatch parts;
  if (!std::regex_match(url, parts, std::regex(R"((http://[^/]+)(/.*))"))) return 2;
  httplib::Client client(parts[1].str());
  client.set_follow_location(true);
  auto res = client.Get(parts[2].str());

  std::smatch state;
  std::regex_search(url, state, std::regex("state=([^&]*)"));
  const char* logDir = std::getenv(logVariable);
  if (!logDir || state.empty()) return 2;
  const fs::path log = fs::path(logDir) / state[1].str();
  {
    std::ofstream out(log.string() + ".part", std::ios::binary);
    if (res) out << res->status << '\n' << res->get_header_value("Content-Type") << '\n' << res->body;
    else out << "0\n\nno answer: " << httplib::to_string(res.error());
  }
  // Appears whole. Windows may still hold the file a moment after it was
  // closed, and refuses the rename meanwhile.
  std::error_code failed;
  for (int i = 0; i < 200; ++i) {
    fs::rename(log.string() + ".part", log, failed);
    if (!failed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace

int runStandInBrowser(int argc, char** argv) {
  if (argc == 3 && argv[1] == browseFlag) return browse(argv[2]);
  return -1;
}

#ifndef _WIN32
// Windows registers the stand-in as the handler of http: URLs instead
// (tests/windows/stand_in_browser_windows.cpp).
void installStandInBrowser(const fs::path& dir) {
  const fs::path script = dir / "browser.sh";
  std::ofstream(script) << "#!/bin/sh\nexec '" << fs::read_symlink("/proc/self/exe").string() << "' " << browseFlag
                        << " \"$1\"\n";
  fs::permissions(script, fs::perms::owner_all);
  // Without a desktop, xdg-open hands the URL to $BROWSER.
  setenv("BROWSER", script.c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv(logVariable, dir.c_str(), 1);
}
#endif

Visit visitOf(const fs::path& dir, const std::string& state) {
  using namespace std::chrono_literals;
  const fs::path log = dir / state;
  // Windows may refuse the file to readers for a moment after it appeared.
  std::ifstream in;
  for (int i = 0; i < 2000; ++i) {
    if (fs::exists(log)) {
      in.open(log, std::ios::binary);
      if (in.is_open()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  Visit visit;
  std::string status;
  std::getline(in, status);
  std::getline(in, visit.contentType);
  visit.status = std::atoi(status.c_str());
  visit.page.assign(std::istreambuf_iterator<char>(in), {});
  return visit;
}

}  // namespace quorvel::testing
