#pragma once
// Checks of the values the client puts into a request's path or query. Each
// endpoint checks its values before it sends anything, so a value the page
// got wrong is a clear error instead of a request for something else
// ("?month=2026-03&type=video" smuggled in as a month, say).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::api {

// A month key: four-digit year, hyphen, two-digit month from 01 to 12.
Result<void> checkMonth(const std::string& month);
// An asset type filter: "image", "video", or empty for every type.
Result<void> checkAssetType(const std::string& type);
// A page number of a paged listing, from 1.
Result<void> checkPage(std::int64_t page);
// A folder as a filter or a move target: 0 for "no folder", else its id.
Result<void> checkFolder(std::int64_t folder);
// The id of a record of the service (`what`: "post", "asset", ...), from 1.
Result<void> checkId(std::string_view what, std::int64_t id);

}  // namespace quorvel::api
