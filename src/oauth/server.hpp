#pragma once
// Google sign-in completed in the user's own browser. `StartOAuthFlow` opens a
// one-shot HTTP listener on 127.0.0.1, sends the browser to the service's
// Google start page (with the listener's port and a fresh random state) and
// blocks until the browser comes back to `/callback` with the tokens, until
// the wait runs out, or until `CancelActiveFlow` ends it. Both belong to an
// `OAuthFlows`, which keeps the cancel function of its latest flow; its
// owner (the App) has one of its own.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "common/error.hpp"
#include "common/record.hpp"

namespace quorvel::oauth {

// The tokens the browser brought back. `AccessToken` is never empty;
// `RefreshToken` may be.
struct OAuthResult {
  std::string AccessToken;
  std::string RefreshToken;
  static constexpr auto fields() {
    return std::tuple{field("access_token", &OAuthResult::AccessToken),
                      field("refresh_token", &OAuthResult::RefreshToken)};
  }
};

// The listener's two pages: complete, self-contained HTML documents.
std::string successPage();
std::string errorPage(std::string_view message);  // `message` is HTML-escaped

// Durations as the error texts print them: "5m0s", "1m30s", "1.5s", "200ms".
std::string formatDuration(std::chrono::milliseconds duration);

// What a flow may be given besides the base URL; tests shorten the wait and
// watch it begin. The defaults are the real flow's.
struct FlowOptions {
  std::chrono::milliseconds wait = std::chrono::minutes(5);
  // Opens the start URL; empty: the system browser.
  std::function<Result<void>(const std::string& url)> openBrowser;
  // Called with the start URL once the browser was asked to open it, the
  // wait has begun and `CancelActiveFlow` reaches it.
  std::function<void(const std::string& startURL)> onWaiting;
};

class OAuthFlows {
 public:
  // Runs the whole flow, by default with the five-minute wait. `baseURL` is
  // the service client's base URL as it holds it (ending in "/api/v1").
  Result<OAuthResult> StartOAuthFlow(const std::string& baseURL, const FlowOptions& options = {});

  // Ends the wait of the most recently started flow at once, with the
  // time-out error. Does nothing when no flow has started or its wait was
  // already ended this way. Safe to call from any thread.
  void CancelActiveFlow();

 private:
  void setPendingCancel(std::function<void()> cancel);

  // A flow sets it and leaves it; `CancelActiveFlow` takes it out and calls
  // it. A spent function only reaches a mailbox nobody waits on any more, or
  // none at all.
  std::mutex pendingCancelMu_;
  std::function<void()> pendingCancel_;
};

}  // namespace quorvel::oauth
