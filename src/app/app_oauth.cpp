// Google sign-in: the browser brings the tokens back to a loopback listener,
// then the session is finished exactly as after a password sign-in.
#include "app/app.hpp"

namespace quorvel::app {

APIResult App::LoginWithGoogle() {
  // Blocks until the browser comes back, the wait runs out or CancelOAuth.
  oauth::FlowOptions options;
  options.openBrowser = [this](const std::string& url) { return openURL_(url); };
  // The page shows the address too, for a browser that did not come up.
  options.onWaiting = [this](const std::string& url) { events_.emit("oauth:waiting", Json::array({{{"url", url}}})); };
  auto tokens = oauthFlows_.StartOAuthFlow(client_.BaseURL(), options);
  if (!tokens) return failure(tokens.error());
  client_.SetTokens(tokens->AccessToken, tokens->RefreshToken);
  // The file gets the client's pair, which is the browser's own unless a
  // refresh on the way replaced it; the browser's would then be spent.
  return completeLogin();
}

void App::CancelOAuth() { oauthFlows_.CancelActiveFlow(); }

}  // namespace quorvel::app
