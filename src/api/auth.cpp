/*
 * Starts, inspects and ends a session: Login or VerifyMFA stores the token pair in the client,
 * later calls such as GetMe rely on it, and Logout drops it.
 */
#include "api/client.hpp"

namespace quorvel::api {

Result<LoginResponse> Client::Login(const std::string& email, const std::string& password) {
  LoginResponse response;
  auto status = Post("/auth/login/", toJson(LoginRequest{email, password}), &response);
  // When a second factor is due nothing is stored yet; the caller passes the answer's MFAToken to
  // VerifyMFA, which stores the tokens.
  if (status && !response.MFARequired && !response.Tokens.Access.empty())
    SetTokens(response.Tokens.Access, response.Tokens.Refresh);
  return outcome(status, std::move(response));
}

Result<LoginResponse> Client::VerifyMFA(const std::string& mfaToken, const std::string& code) {
  LoginResponse response;
  auto status = Post("/auth/mfa/verify/", toJson(MFAVerifyRequest{mfaToken, code}), &response);
  if (status && !response.Tokens.Access.empty()) SetTokens(response.Tokens.Access, response.Tokens.Refresh);
  return outcome(status, std::move(response));
}

Result<User> Client::GetMe() {
  User user;
  auto status = Get("/auth/me/", &user);
  return outcome(status, std::move(user));
}

void Client::Logout() {
  // The service is told; whatever it answers, the session ends here.
  (void)Post("/auth/logout/", std::nullopt);
  // This comes after the POST, which still needs the access token.
  ClearTokens();
}

}  // namespace quorvel::api
