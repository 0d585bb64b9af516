/*
 * Implements the checks that endpoints run on values before building a request; each returns
 * success or an error text quoting the rejected value.
 */
#include "api/query_values.hpp"

#include <algorithm>
#include <array>
#include <regex>

namespace quorvel::api {

namespace {

constexpr std::array<std::string_view, 2> kAssetTypes{"image", "video"};

}  // namespace

Result<void> checkMonth(const std::string& month) {
  // Static, so the pattern is compiled once, on the first call. regex_match must cover the whole
  // string: "2026-03" passes, while "2026-13" and "2026-03&type=video" fail.
  static const std::regex pattern(R"(\d{4}-(0[1-9]|1[0-2]))");
  if (!std::regex_match(month, pattern))
    return fail("invalid month \"" + month + "\": expected YYYY-MM with a month from 01 to 12");
  return {};
}

Result<void> checkAssetType(const std::string& type) {
  if (type.empty() || std::ranges::find(kAssetTypes, type) != kAssetTypes.end()) return {};
  return fail("invalid asset type \"" + type + "\": expected \"image\" or \"video\"");
}

Result<void> checkPage(std::int64_t page) {
  if (page >= 1) return {};
  return fail("invalid page " + std::to_string(page) + ": pages start at 1");
}

Result<void> checkFolder(std::int64_t folder) {
  // Unlike checkId, this accepts 0; only negative numbers are refused.
  if (folder >= 0) return {};
  return fail("invalid folder " + std::to_string(folder) + ": expected 0 for no folder or a folder's id");
}

Result<void> checkId(std::string_view what, std::int64_t id) {
  if (id >= 1) return {};
  return fail("invalid " + std::string(what) + " id " + std::to_string(id) + ": ids start at 1");
}

}  // namespace quorvel::api
