// The window on Windows: the page served by browser mode's loopback bridge
// and shown in an Edge or Chrome app window (app_browser.hpp). The window ends
// when that browser process ends. One instance runs per user session; a later
// start hands its files and links over (single_instance.hpp).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "shell/serve/bridge_server.hpp"
#include "shell/window/window.hpp"
#include "shell/window/windows/app_browser.hpp"
#include "shell/window/windows/com_file_dialog.hpp"
#include "shell/window/windows/open_requests.hpp"
#include "shell/window/windows/single_instance.hpp"
#include "system/open_url.hpp"
#include "system/stop_signal.hpp"

namespace quorvel::shell {
namespace {

// Without a browser of our own to watch, the page opens in the default
// browser and the program runs until it is stopped.
Result<void> showInDefaultBrowser(const std::string& url) {
  std::fprintf(stderr, "Microsoft Edge or Google Chrome was not found: Quorvel opens in your default web browser.\n");
  if (auto opened = system::OpenURL(url); !opened) return opened;
  std::fprintf(stderr, "Quorvel opened in your web browser; close this window or press Ctrl+C to quit.\n");
  system::waitForStopSignal();
  return {};
}

// While it lives, Ctrl+C (or the console closing) also requests `stop`, which
// ends the browser. The handler declines the event, so the program's own
// handler (system/stop_signal.hpp) sees it as well.
class ConsoleStop {
 public:
  explicit ConsoleStop(std::stop_source& stop) {
    {
      std::lock_guard lock(mu());
      target() = &stop;
    }
    ::SetConsoleCtrlHandler(onEvent, TRUE);
  }
  ~ConsoleStop() {
    ::SetConsoleCtrlHandler(onEvent, FALSE);
    std::lock_guard lock(mu());
    target() = nullptr;
  }
  ConsoleStop(const ConsoleStop&) = delete;
  ConsoleStop& operator=(const ConsoleStop&) = delete;

 private:
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::stop_source*& target() {
    static std::stop_source* t = nullptr;
    return t;
  }
  static BOOL WINAPI onEvent(DWORD) {
    std::lock_guard lock(mu());
    if (target() != nullptr) target()->request_stop();
    return FALSE;
  }
};

Result<void> showPage(const std::string& url, std::stop_source& stop) {
  const auto browser = findAppBrowser();
  if (!browser) return showInDefaultBrowser(url);
  const auto profile = browserProfileFolder();
  if (!profile) return std::unexpected(profile.error());
  ConsoleStop ctrlC(stop);
  return showInAppBrowser(*browser, url, *profile, stop.get_token());
}

}  // namespace

Result<void> RunWindow(app::App& app, const app::OperationTable& operations, std::stop_source& stop,
                       const ReadySignal&, const std::vector<std::string>& open) {
  auto instance = InstanceLock::take(kWindowSettings.applicationId);
  if (!instance) return std::unexpected(instance.error());
  const auto pipeName = instancePipeName(kWindowSettings.applicationId);
  if (!pipeName) return std::unexpected(pipeName.error());

  if (!instance->first()) {
    std::vector<std::string> absolute;
    for (const auto& arg : open) absolute.push_back(absoluteOpenArgument(arg));
    return handOver(*pipeName, absolute);
  }

  app.setFileDialog(std::make_shared<ComFileDialog>());
  PageOpenRequests opens(app.events());
  opens.add(open);
  auto server = HandOverServer::start(*pipeName, [&opens](std::vector<std::string> handed) { opens.add(handed); });
  // Without the pipe later starts cannot reach this one; the window still works.
  if (!server) std::fprintf(stderr, "Warning: %s\n", server.error().message.c_str());

  return RunBrowserMode(app, operations, stop, 0, [&stop](const std::string& url) { return showPage(url, stop); });
}

}  // namespace quorvel::shell
