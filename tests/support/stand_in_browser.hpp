#pragma once
// A stand-in for the system browser, for tests that go through the system's
// URL opener: it runs the test executable itself with `--browse URL` (on
// Linux xdg-open through a $BROWSER script, on Windows as the user's handler
// of http: URLs). It follows the URL through its redirects and writes down
// the page it ends on, in a file named after the URL's `state`.
#include <filesystem>
#include <string>

namespace quorvel::testing {

// What the browser saw at the end of its redirects.
struct Visit {
  int status = 0;
  std::string contentType;
  std::string page;
};

// Call first thing in main: runs the browser and gives its exit status when
// the arguments ask for it, else -1.
int runStandInBrowser(int argc, char** argv);

// Makes the system's opener start the stand-in, which logs its visits below
// `dir`.
void installStandInBrowser(const std::filesystem::path& dir);

// The visit of the flow with `state`, once the browser has written it down
// (an empty visit if it never does).
Visit visitOf(const std::filesystem::path& dir, const std::string& state);

}  // namespace quorvel::testing
