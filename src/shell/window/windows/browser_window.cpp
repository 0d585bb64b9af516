// The window on Windows: the page served by browser mode's loopback bridge
// and shown in a browser. The window ends when that browser's session ends.
#include "shell/serve/bridge_server.hpp"
#include "shell/window/window.hpp"
#include "system/open_url.hpp"
#include "system/stop_signal.hpp"

namespace quorvel::shell {
namespace {

// Without a browser of our own to watch, the page opens in the default
// browser and the program runs until it is stopped.
Result<void> showInDefaultBrowser(const std::string& url) {
  if (auto opened = system::OpenURL(url); !opened) return opened;
  std::fprintf(stderr, "Quorvel opened in your web browser; close this window or press Ctrl+C to quit.\n");
  system::waitForStopSignal();
  return {};
}

}  // namespace

Result<void> RunWindow(app::App& app, const app::OperationTable& operations, std::stop_source& stop,
                       const ReadySignal&, const std::vector<std::string>&) {
  return RunBrowserMode(app, operations, stop, 0, showInDefaultBrowser);
}

}  // namespace quorvel::shell
