#pragma once
// The page's window on Windows: Microsoft Edge or Google Chrome started in
// app mode (a window of its own, without tabs or address bar) on a profile of
// the program's own, so the window's life is that browser process's life.
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvel::shell {

// Edge, else Chrome: where the system's "App Paths" registry entries (the
// user's, then the machine's) say, else in their usual install folders.
std::optional<std::string> findAppBrowser();

// <LocalAppData>\Quorvel\Browser, made when missing.
Result<std::string> browserProfileFolder();

// The arguments the browser is started with.
std::vector<std::string> appBrowserArguments(const std::string& url, const std::string& profileFolder);

// Starts `browser` on `url` and returns when it ends (the window was closed)
// or when `stop` fires, which ends the browser. The URL holds the bridge's
// token: it appears in no message.
Result<void> showInAppBrowser(const std::string& browser, const std::string& url, const std::string& profileFolder,
                              std::stop_token stop);

}  // namespace quorvel::shell
