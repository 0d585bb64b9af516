#pragma once
// Browser mode: the App without a window, driven by a page in any browser on
// this machine. Serves the embedded page and a small bridge on 127.0.0.1:
//
//   GET  /, /assets/...              the page (no token needed)
//   POST /bridge/call                {"op": "...", "args": [...]}  ->  {"result": ...} | 400 {"error": "..."}
//   GET  /bridge/events?token=...    text/event-stream of the App's events
//
// Calls carry "Authorization: Bearer <token>"; the token is printed once at
// start in the page's URL fragment. Requests whose Host or Origin is not this
// server's own are refused, so no other site (or DNS rebinding) can drive the
// App, whose operations read local files.
//
// Host, Origin and token are checked before a call's body is read, and the
// body must declare its length, at most 1 MiB (411 and 413 otherwise), so a
// process without the token cannot make the program read anything large.
// A fixed number of threads serve the connections, one request each.
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "common/error.hpp"

namespace quorvel::app {
class App;
class OperationTable;
}  // namespace quorvel::app

namespace quorvel::shell {

class BridgeServer {
 public:
  BridgeServer(app::App& app, const app::OperationTable& operations);
  ~BridgeServer();

  // Binds 127.0.0.1:port (0: the OS chooses) and serves on a thread of its own.
  Result<void> start(int port);
  // Stops listening and waits a few seconds for open calls; false when some
  // are still running.
  bool stop();

  int port() const;
  const std::string& token() const;
  // http://127.0.0.1:<port>/#token=<token>
  std::string url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Shows the page at `url` (token included) and returns when the page's
// session should end.
using ShowPage = std::function<Result<void>(const std::string& url)>;

// `quorvel --serve`: prints the URL line and waits for SIGINT or SIGTERM
// (Ctrl+C on Windows).
Result<void> printAndWaitForStop(const std::string& url);

// Serves on 127.0.0.1:port, starts the App, shows the page and, once `show`
// returns, ends the App's context and the server.
Result<void> RunBrowserMode(app::App& app, const app::OperationTable& operations, std::stop_source& stop, int port,
                            const ShowPage& show = printAndWaitForStop);

}  // namespace quorvel::shell
