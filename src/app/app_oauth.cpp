// Google sign-in: the browser brings a one-time code back to a loopback
// listener, the service exchanges it for the tokens, then the session is
// finished exactly as after a password sign-in.
#include "app/app.hpp"

namespace quorvel::app {

APIResult App::LoginWithGoogle() {
  // Blocks until the browser comes back, the wait runs out or CancelOAuth.
  oauth::FlowOptions options;
  options.openBrowser = [this](const std::string& url) { return openURL_(url); };
  auto exchange = [this](const std::string& code, const std::string& state) -> Result<oauth::OAuthResult> {
    auto pair = client_.ExchangeGoogleCode(code, state);
    if (!pair) return std::unexpected(pair.error());
    return oauth::OAuthResult{pair->Access, pair->Refresh};
  };
  auto tokens = oauthFlows_.StartOAuthFlow(client_.BaseURL(), exchange, options);
  if (!tokens) return failure(tokens.error());
  client_.SetTokens(tokens->AccessToken, tokens->RefreshToken);
  return completeLogin();
}

void App::CancelOAuth() { oauthFlows_.CancelActiveFlow(); }

}  // namespace quorvel::app
