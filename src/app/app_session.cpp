// The App itself and the session's life: restore, sign-in with password and
// second factor, brand switch and sign-out.
#include <cstdio>

#include "app/app.hpp"
#include "system/open_url.hpp"

namespace quorvel::app {

App::App(AppOptions options)
    : client_(std::move(options.baseURL)),
      tokenStore_(options.homeDir),
      drafts_(options.homeDir),
      seenNotifications_(options.homeDir),
      fileDialog_(std::make_shared<EnvironmentFileDialog>()),
      openURL_(system::OpenURL) {
  client_.SetOnLogout([this] { onSessionEnded(); });
  // The service may rotate refresh tokens: a refreshed pair that stayed in
  // memory would leave a spent one in the file, and the next start signed out.
  client_.setOnTokensRefreshed(
      [this](const std::string& access, const std::string& refresh) { saveRefreshedTokens(access, refresh); });
}

App::~App() = default;

void App::setFileDialog(std::shared_ptr<FileDialog> dialog) { fileDialog_ = std::move(dialog); }

void App::setURLOpener(URLOpener opener) { openURL_ = std::move(opener); }

void App::saveTokenFile(std::int64_t activeBrand) {
  std::lock_guard lock(tokenFileMu_);
  auto [access, refresh] = client_.GetTokens();
  if (access.empty()) return;  // signed out meanwhile
  (void)tokenStore_.Save({access, refresh, activeBrand});
}

void App::saveRefreshedTokens(const std::string& access, const std::string& refresh) {
  std::lock_guard lock(tokenFileMu_);
  // A sign-out or another sign-in after the refresh has the last word.
  if (client_.GetTokens() != std::pair{access, refresh}) return;
  (void)tokenStore_.Save({access, refresh, client_.GetActiveBrand()});
}

void App::clearTokenFile() {
  std::lock_guard lock(tokenFileMu_);
  (void)tokenStore_.Clear();
}

// The sign-out hook: the service no longer accepts the session.
void App::onSessionEnded() {
  clearTokenFile();
  {
    std::lock_guard lock(sessionMu_);
    user_.reset();
    brands_.reset();
  }
  events_.emit("auth:logout");
}

void App::startup(std::stop_token stop) {
  stopWithShell_.emplace(std::move(stop), RequestStop{stopSource_});
  initVideoTools();
  tryRestoreSession();
}

void App::shutdown() {
  stopSource_.request_stop();  // ends running ffmpeg processes and uploads
  CancelOAuth();
  setDesktopNotifier(nullptr);
}

void App::tryRestoreSession() {
  auto stored = tokenStore_.Load();
  // A file that cannot be read stays where it is; the next sign-in replaces it.
  if (!stored || !*stored) return;
  const auto& tokens = **stored;
  client_.SetTokens(tokens.AccessToken, tokens.RefreshToken);
  if (tokens.ActiveBrand > 0) client_.SetActiveBrand(tokens.ActiveBrand);
  auto me = client_.GetMe();
  if (!me) {
    client_.ClearTokens();
    clearTokenFile();
    return;
  }
  std::lock_guard lock(sessionMu_);
  user_ = std::move(*me);
}

APIResult App::completeLogin() {
  auto me = client_.GetMe();
  if (!me) return failure(me.error());
  {
    std::lock_guard lock(sessionMu_);
    user_ = *me;
  }
  auto brands = client_.ListBrands();
  if (!brands) return failure(brands.error());
  if (*brands && !(*brands)->empty()) client_.SetActiveBrand((*brands)->front().ID);
  {
    std::lock_guard lock(sessionMu_);
    brands_ = std::move(*brands);
  }
  saveTokenFile(client_.GetActiveBrand());
  std::lock_guard lock(sessionMu_);
  return succeed(Json{{"user", toJson(user_)}, {"brands", toJson(brands_)}});
}

APIResult App::Login(const std::string& email, const std::string& password) {
  auto response = client_.Login(email, password);
  if (!response) return failure(response.error());
  if (!response->MFARequired) return completeLogin();
  // The App keeps nothing of the challenge; the page sends it back with the code.
  return succeed(Json{{"mfa_required", true}, {"mfa_token", response->MFAToken}});
}

APIResult App::VerifyMFA(const std::string& mfaToken, const std::string& code) {
  auto response = client_.VerifyMFA(mfaToken, code);
  if (!response) return failure(response.error());
  return completeLogin();
}

void App::Logout() {
  client_.Logout();
  clearTokenFile();
  std::lock_guard lock(sessionMu_);
  user_.reset();
  brands_.reset();
}

bool App::IsAuthenticated() {
  if (!client_.IsAuthenticated()) return false;
  std::lock_guard lock(sessionMu_);
  return user_.has_value();
}

Json App::GetCurrentUser() {
  std::lock_guard lock(sessionMu_);
  return toJson(user_);
}

APIResult App::GetBrands() {
  auto brands = client_.ListBrands();
  if (!brands) return failure(brands.error());
  std::lock_guard lock(sessionMu_);
  brands_ = *brands;
  return succeed(brands_);
}

APIResult App::SwitchBrand(std::int64_t id) {
  if (auto switched = client_.SwitchBrand(id); !switched) return failure(switched.error());
  saveTokenFile(id);
  events_.emit("brand:switched", Json::array({id}));
  return succeed();
}

std::int64_t App::GetActiveBrandID() { return client_.GetActiveBrand(); }

std::string App::webOrigin() const {
  const std::string& base = client_.BaseURL();
  constexpr std::string_view suffix = "/api/v1";
  if (base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    return base.substr(0, base.size() - suffix.size());
  return base;
}

}  // namespace quorvel::app
