// The service's records as JSON, each read from one row of a fixed SELECT.
// Integers stay JSON integers, reals JSON reals, times RFC 3339 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api.hpp"

namespace quorvel::service {

struct PlatformInfo {
  std::string_view id;
  std::string_view display;
  size_t captionLimit;  // characters the platform takes in one post
  bool needsVideo;
};

inline constexpr PlatformInfo kPlatforms[] = {
    {"instagram", "Instagram", 2200, false}, {"facebook", "Facebook", 63206, false},
    {"tiktok", "TikTok", 2200, false},       {"youtube", "YouTube", 5000, true},
    {"linkedin", "LinkedIn", 3000, false},   {"twitter", "X", 280, false},
};

const PlatformInfo* findPlatform(std::string_view id);

std::string_view statusDisplay(std::string_view status);
inline bool isCancellable(std::string_view status) {
  return status == "scheduled" || status == "pending";
}

// Characters, not bytes, of UTF-8 text.
size_t utf8Length(std::string_view text);

// Hashtags as the composer sends them ("a, b" or "#a #b") → tag list, each
// tag with its "#" ("#a", "#b").
std::vector<std::string> splitHashtags(std::string_view text);

std::optional<std::string> timeOrNull(const Statement& row, int column);
Json jsonTextList(std::string_view stored);  // a stored JSON array of text

// --- posts -----------------------------------------------------------------
extern const char* const kPostColumns;  // "SELECT ... FROM posts p LEFT JOIN assets a ..."
class JsonWriter;
void writePost(JsonWriter& out, const Service& svc, const Statement& row);
Json postJson(const Service& svc, const Statement& row);
std::optional<Json> findPost(Service& svc, int64_t brand, int64_t post);

// --- media -----------------------------------------------------------------
extern const char* const kAssetColumns;  // "SELECT ... FROM assets a"
Json assetJson(const Service& svc, const Statement& row);
std::optional<Json> findAsset(Service& svc, int64_t brand, int64_t asset);

extern const char* const kFolderColumns;  // "SELECT ... FROM folders f"
Json folderJson(const Statement& row);
std::optional<Json> findFolder(Service& svc, int64_t brand, int64_t folder);

// --- accounts --------------------------------------------------------------
extern const char* const kBrandColumns;  // "SELECT ... FROM brands b"
Json brandJson(const Service& svc, const Statement& row);

Json userJson(Service& svc, int64_t user);

extern const char* const kSocialColumns;  // "SELECT ... FROM social_accounts s"
Json socialAccountJson(const Service& svc, const Statement& row);

}  // namespace quorvel::service
