// quorvel            the desktop window
// quorvel --serve [--port N]
//                    browser mode: no window; prints the page's URL
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "shell/serve/bridge_server.hpp"
#ifdef QUORVEL_HAVE_WINDOW
#include "shell/window/window.hpp"
#endif

namespace {

// Unset and empty look the same to the caller, which lets main test for both with empty().
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct CommandLine {
  bool serve = false;
  int port = 0;
  std::string problem;
};

CommandLine readCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--serve") {
      line.serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      // A "--port" with nothing after it never gets here: it falls to the last branch and is
      // reported as an unknown argument.
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      // The whole text must be a number in range: "80x" leaves end at the x, and "70000" is too
      // large. Port 0 passes and is also the default.
      if (*end != '\0' || port < 0 || port > 65535) line.problem = "invalid port: " + std::string(argv[i]);
      line.port = static_cast<int>(port);
    } else {
      line.problem = "unknown argument: " + std::string(arg);
    }
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = readCommandLine(argc, argv);
  // Stops before the App exists, so a bad command line starts nothing.
  if (!line.problem.empty()) {
    std::fprintf(stderr, "Error: %s\nusage: quorvel [--serve [--port N]]\n", line.problem.c_str());
    return 2;
  }

  std::string baseURL = environment("QUORVEL_API_BASE_URL");
  // The environment wins; the address set at build time is used when the variable is unset or
  // empty.
  if (baseURL.empty()) baseURL = QUORVEL_API_BASE_URL;
  quorvel::app::App app({.baseURL = baseURL, .homeDir = environment("HOME")});
  // The handlers hold references into app, so app is declared first and destroyed last.
  const auto operations = quorvel::app::makeOperationTable(app);
  std::stop_source stop;

  quorvel::Result<void> ran;
  if (line.serve) {
    ran = quorvel::shell::RunBrowserMode(app, operations, stop, line.port);
  } else {
#ifdef QUORVEL_HAVE_WINDOW
    ran = quorvel::shell::RunWindow(app, operations, stop);
#else
    ran = quorvel::fail("this build has no window; start it with --serve");
#endif
  }
  // Also reached when the shell returned by itself or with an error, so whatever still watches
  // this source is told to end before the table and the App are destroyed.
  stop.request_stop();
  if (!ran) std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
  return 0;
}
