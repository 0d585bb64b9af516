/*
 * Describes the JSON exchanged when signing in, refreshing tokens and choosing a brand. Client
 * turns the request records into bodies and fills the response records from answers, in both cases
 * through the key-to-member list in fields(). The sign-in flow runs from LoginRequest to
 * LoginResponse, with MFAVerifyRequest in between when a second factor is due, and
 * TokenRefreshRequest later renews the pair.
 */
#pragma once
// Records of sign-in and brands.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/record.hpp"

namespace quorvel::api {

// Client::Login fills this by position. Both members are strings, so swapping them would still
// compile and send the password under the email key.
struct LoginRequest {
  std::string Email;
  std::string Password;
  static constexpr auto fields() {
    return std::tuple{field("email", &LoginRequest::Email), field("password", &LoginRequest::Password)};
  }
};

// Also filled by position, token first and code second; keep that order.
struct MFAVerifyRequest {
  std::string MFAToken;
  std::string Code;
  static constexpr auto fields() {
    return std::tuple{field("mfa_token", &MFAVerifyRequest::MFAToken), field("code", &MFAVerifyRequest::Code)};
  }
};

struct LoginTokens {
  // An empty Access means no session was granted: Login and VerifyMFA then leave the client's
  // tokens alone.
  std::string Access;
  std::string Refresh;
  static constexpr auto fields() {
    return std::tuple{field("access", &LoginTokens::Access), field("refresh", &LoginTokens::Refresh)};
  }
};

struct Tier {
  std::int64_t ID = 0;
  std::string Name;
  std::string Slug;
  static constexpr auto fields() {
    return std::tuple{field("id", &Tier::ID), field("name", &Tier::Name), field("slug", &Tier::Slug)};
  }
};

struct User {
  std::int64_t ID = 0;
  std::string Email;
  std::string FirstName;
  std::string LastName;
  std::string ProfilePicture;
  std::string AccountTier;
  double Credits = 0;
  bool IsStaff = false;
  bool IsSuperuser = false;
  bool MFAEnabled = false;
  // Unset is distinct from a Tier with id 0, so test the optional before reading it. AccountTier
  // is a separate string and is not derived from this.
  std::optional<Tier> SubscriptionTier;
  static constexpr auto fields() {
    return std::tuple{field("id", &User::ID),
                      field("email", &User::Email),
                      field("first_name", &User::FirstName),
                      field("last_name", &User::LastName),
                      field("profile_picture", &User::ProfilePicture),
                      field("account_tier", &User::AccountTier),
                      field("credits", &User::Credits),
                      field("is_staff", &User::IsStaff),
                      field("is_superuser", &User::IsSuperuser),
                      field("mfa_enabled", &User::MFAEnabled),
                      field("subscription_tier", &User::SubscriptionTier, omitEmpty)};
  }
};

struct LoginResponse {
  LoginTokens Tokens;
  // While this is true Login stores no tokens, even if some came along, and MFAToken is what
  // VerifyMFA needs.
  bool MFARequired = false;
  std::string MFAToken;
  std::optional<User> UserInfo;  // `User` names the record type
  static constexpr auto fields() {
    return std::tuple{field("tokens", &LoginResponse::Tokens), field("mfa_required", &LoginResponse::MFARequired),
                      field("mfa_token", &LoginResponse::MFAToken, omitEmpty),
                      field("user", &LoginResponse::UserInfo, omitEmpty)};
  }
};

struct TokenRefreshRequest {
  std::string Refresh;
  static constexpr auto fields() { return std::tuple{field("refresh", &TokenRefreshRequest::Refresh)}; }
};

struct TokenRefreshResponse {
  std::string Access;
  // May be empty when the service does not rotate the refresh token; the client then keeps the one
  // it has.
  std::string Refresh;
  static constexpr auto fields() {
    return std::tuple{field("access", &TokenRefreshResponse::Access),
                      field("refresh", &TokenRefreshResponse::Refresh, omitEmpty)};
  }
};

struct Brand {
  // The client sends a brand header only for an active id above 0, so 0 stands for no brand.
  std::int64_t ID = 0;
  std::string Name;
  std::string Slug;
  std::string Description;
  std::string LogoURL;
  std::string Color;
  std::string Timezone;
  bool IsActive = false;
  static constexpr auto fields() {
    return std::tuple{field("id", &Brand::ID),           field("name", &Brand::Name),
                      field("slug", &Brand::Slug),       field("description", &Brand::Description),
                      field("logo_url", &Brand::LogoURL), field("color", &Brand::Color),
                      field("timezone", &Brand::Timezone), field("is_active", &Brand::IsActive)};
  }
};

}  // namespace quorvel::api
