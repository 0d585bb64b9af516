// Google sign-in: the browser brings the tokens back to a loopback listener,
// then the session is finished exactly as after a password sign-in.
#include "app/app.hpp"
#include "oauth/server.hpp"

namespace quorvel::app {

APIResult App::LoginWithGoogle() {
  // Blocks until the browser comes back, the wait runs out or CancelOAuth.
  auto tokens = oauth::StartOAuthFlow(client_.BaseURL());
  if (!tokens) return failure(tokens.error());

  client_.SetTokens(tokens->AccessToken, tokens->RefreshToken);
  if (auto loaded = loadUserAndBrands(); !loaded) return failure(loaded.error());

  // The pair the browser brought is what the token file keeps.
  (void)tokenStore_.Save({tokens->AccessToken, tokens->RefreshToken, client_.GetActiveBrand()});

  std::lock_guard lock(sessionMu_);
  return succeed(Json{{"user", toJson(user_)}, {"brands", toJson(brands_)}});
}

void App::CancelOAuth() { oauth::CancelActiveFlow(); }

}  // namespace quorvel::app
