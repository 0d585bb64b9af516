/*
 * Plain data carriers between the service's JSON and the rest of the program. Each record lists
 * its members in a static fields() tuple that ties a JSON key to a pointer to member, and the
 * shared record code converts through that list. A member left out of fields() is therefore
 * neither sent nor read, and renaming a key there changes what goes over the wire. Numbers and
 * flags start at zero or false, so a fresh record holds no indeterminate values.
 */
#pragma once
// Records of the account-level endpoints: text generation, credits, the
// subscription, connected social accounts and notifications.
#include <cstdint>
#include <string>
#include <tuple>

#include "common/record.hpp"
#include "common/time.hpp"

namespace quorvel::api {

// All three members are always written; `platforms` is null when missing.
struct GeneratePostRequest {
  // Client::GeneratePost fills this record with designated initializers, which C++ requires in
  // declaration order; reordering the members breaks that call.
  std::string Prompt;
  std::string Tone;
  List<std::string> Platforms;
  static constexpr auto fields() {
    return std::tuple{field("prompt", &GeneratePostRequest::Prompt), field("tone", &GeneratePostRequest::Tone),
                      field("platforms", &GeneratePostRequest::Platforms)};
  }
};

// A call can succeed while Success is false, so a caller has to look at both the returned status
// and this flag before using Content.
struct GeneratePostResponse {
  bool Success = false;          // the service's own flag, passed on for the page to read
  Map<std::string> Content;      // generated text by platform id
  double CreditsUsed = 0;
  double CreditsRemaining = 0;
  static constexpr auto fields() {
    return std::tuple{field("success", &GeneratePostResponse::Success),
                      field("content", &GeneratePostResponse::Content),
                      field("credits_used", &GeneratePostResponse::CreditsUsed),
                      field("credits_remaining", &GeneratePostResponse::CreditsRemaining)};
  }
};

struct CreditUsageByType {
  std::string FeatureKey;
  double Total = 0;
  static constexpr auto fields() {
    return std::tuple{field("feature_key", &CreditUsageByType::FeatureKey), field("total", &CreditUsageByType::Total)};
  }
};

// The balance and the amount spent are separate figures from the service; nothing here derives one
// from the other or checks that UsageByType adds up to TotalSpent.
struct CreditUsage {
  double Credits = 0;  // the balance
  double TotalSpent = 0;
  List<CreditUsageByType> UsageByType;
  static constexpr auto fields() {
    return std::tuple{field("credits", &CreditUsage::Credits), field("total_spent", &CreditUsage::TotalSpent),
                      field("usage_by_type", &CreditUsage::UsageByType)};
  }
};

struct SubscriptionStatus {
  std::string Tier;  // the tier's name
  std::string TierSlug;
  bool IsActive = false;
  // Both dates stay as the text received, unlike Notification::CreatedAt, which is a Time; an
  // empty string means no date was given.
  std::string CurrentPeriod;  // end of the paid period
  std::string CancelAt;
  static constexpr auto fields() {
    // CurrentPeriod is the one member here whose key says more than its name: it travels as
    // current_period_end.
    return std::tuple{field("tier", &SubscriptionStatus::Tier), field("tier_slug", &SubscriptionStatus::TierSlug),
                      field("is_active", &SubscriptionStatus::IsActive),
                      field("current_period_end", &SubscriptionStatus::CurrentPeriod),
                      field("cancel_at", &SubscriptionStatus::CancelAt)};
  }
};

struct SocialAccount {
  std::int64_t ID = 0;
  std::string Platform;  // platform id
  std::string PlatformName;
  std::string AccountName;
  // Text rather than a number, and not interchangeable with ID, which is the numeric key of this
  // record.
  std::string AccountID;  // the account's id on the platform
  std::string ProfileImage;
  bool IsDefault = false;
  // Connection and token expiry are independent flags, so an account can be connected and still
  // have an expired token.
  bool IsConnected = false;
  bool IsTokenExpired = false;
  static constexpr auto fields() {
    using S = SocialAccount;
    return std::tuple{field("id", &S::ID),
                      field("platform", &S::Platform),
                      field("platform_name", &S::PlatformName),
                      field("account_name", &S::AccountName),
                      field("account_id", &S::AccountID),
                      field("profile_image", &S::ProfileImage),
                      field("is_default", &S::IsDefault),
                      field("is_connected", &S::IsConnected),
                      field("is_token_expired", &S::IsTokenExpired)};
  }
};

// The service groups connected accounts by platform.
struct ConnectedAccountGroup {
  std::string Platform;
  List<SocialAccount> Accounts;
  static constexpr auto fields() {
    return std::tuple{field("platform", &ConnectedAccountGroup::Platform),
                      field("accounts", &ConnectedAccountGroup::Accounts)};
  }
};

struct Notification {
  std::int64_t ID = 0;
  std::string Title;
  std::string Message;
  std::string Type;
  bool IsRead = false;
  Time CreatedAt;
  static constexpr auto fields() {
    return std::tuple{field("id", &Notification::ID),         field("title", &Notification::Title),
                      field("message", &Notification::Message), field("type", &Notification::Type),
                      field("is_read", &Notification::IsRead),  field("created_at", &Notification::CreatedAt)};
  }
};

}  // namespace quorvel::api
