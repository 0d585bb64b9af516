#pragma once
// The post composer's unfinished work, one draft per brand, kept between
// runs in `drafts/<brand id>.json` inside the program's data folder (beside
// the token file). The folder is 0700 and each file 0600; a save replaces
// the file whole, so a crash leaves the old draft or the new one. The draft
// itself is whatever JSON object the page keeps; the store only bounds it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/json.hpp"

namespace quorvel::storage {

class DraftStore {
 public:
  // A draft larger than this, written as JSON, is refused.
  static constexpr std::size_t kMaxDraftBytes = std::size_t{1} << 20;

  // `homeDir` empty: the data folder in the working folder. Touches nothing on disk.
  explicit DraftStore(const std::string& homeDir);

  // The brand's draft; none when there is no file or the file does not hold
  // a JSON object (a draft that cannot be read back is no draft).
  Result<std::optional<Json>> Load(std::int64_t brandID) const;
  // `draft` must be a JSON object.
  Result<void> Save(std::int64_t brandID, const Json& draft) const;
  // Removing a draft that is not there succeeds.
  Result<void> Remove(std::int64_t brandID) const;

  const std::string& folder() const { return folder_; }

 private:
  std::string dataFolder_;
  std::string folder_;
};

}  // namespace quorvel::storage
