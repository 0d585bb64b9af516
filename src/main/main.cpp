// quorvel [FILE | quorvel://...]...
//                    the desktop window; when it already runs, the running
//                    one comes to the front, is handed the files and links
//                    (as the page's event "app:open") and this start ends
// quorvel --serve [--port N]
//                    browser mode: no window; prints the page's URL
// quorvel --bench-ready [--quit-after=MS] [--timeout=MS] [--bench-steps=FILE]
//                    the window, announcing when its page is ready
//                    (shell/window/diagnostics/ready_signal.hpp); QUORVEL_BENCH=1 is
//                    --bench-ready
//
// Exits with 0 after a clean stop, 1 when the program could not start (no
// display for the window, the window failed, the port was taken), with one
// line on standard error saying why, and 2 on a wrong command line.

#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "shell/serve/bridge_server.hpp"
#include "shell/window/window.hpp"
#include "system/home_directory.hpp"
#include "system/memory_tuning.hpp"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct CommandLine {
  bool serve = false;
  int port = 0;
  quorvel::shell::ReadySignal ready;
  std::vector<std::string> open;  // files and quorvel: links for the window
  std::string problem;
};

CommandLine readCommandLine(int argc, char** argv) {
  CommandLine line;
  line.ready.print = environment("QUORVEL_BENCH") == "1";
  std::string_view readyFlag;  // only the window has a page that becomes ready
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (auto taken = quorvel::shell::takeReadyFlag(arg, line.ready)) {
      if (!taken->empty()) line.problem = *taken;
      readyFlag = arg;
    } else if (arg == "--serve") {
      line.serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) line.problem = "invalid port: " + std::string(argv[i]);
      line.port = static_cast<int>(port);
    } else if (!arg.empty() && !arg.starts_with('-')) {
      line.open.emplace_back(arg);
    } else {
      line.problem = "unknown argument: " + std::string(arg);
    }
  }
  if (line.serve && !line.open.empty() && line.problem.empty()) {
    line.problem = "files and links open in the window only: " + line.open.front();
  }
  if (line.serve && !readyFlag.empty() && line.problem.empty()) {
    line.problem = std::string(readyFlag.substr(0, readyFlag.find('='))) + " works with the window only";
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::system::tuneMemory();
  const CommandLine line = readCommandLine(argc, argv);
  if (!line.problem.empty()) {
    std::fprintf(stderr,
                 "Error: %s\nusage: quorvel [FILE | quorvel://...]...\n"
                 "       quorvel --serve [--port N]\n"
                 "       quorvel --bench-ready [--quit-after=MS] [--timeout=MS] [--bench-steps=FILE]\n",
                 line.problem.c_str());
    return 2;
  }

  std::string baseURL = environment("QUORVEL_API_BASE_URL");
  if (baseURL.empty()) baseURL = QUORVEL_API_BASE_URL;
  quorvel::app::App app({.baseURL = baseURL, .homeDir = quorvel::system::HomeDirectory().value_or("")});
  const auto operations = quorvel::app::makeOperationTable(app);
  std::stop_source stop;

  quorvel::Result<void> ran;
  if (line.serve) {
    ran = quorvel::shell::RunBrowserMode(app, operations, stop, line.port);
  } else {
    ran = quorvel::shell::RunWindow(app, operations, stop, line.ready, line.open);
  }
  stop.request_stop();
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}
