#pragma once
// Which notifications each user has seen in this program: the id of the
// newest one, per user, in `notifications.json` inside the program's data
// folder (beside the token file), a JSON object from the user's id in
// decimal to that notification id. The service keeps no read marks the
// program could set, so the program keeps its own. The file is 0600 and
// replaced whole on every change.
#include <cstdint>
#include <mutex>
#include <string>

#include "common/error.hpp"

namespace quorvel::storage {

class SeenNotifications {
 public:
  // `homeDir` empty: the data folder in the working folder. Touches nothing on disk.
  explicit SeenNotifications(const std::string& homeDir);

  // The newest notification id `userID` has seen; 0 when none. A file that
  // cannot be read as such counts as none.
  Result<std::int64_t> LastSeen(std::int64_t userID);
  // Marks `notificationID` seen; a lower id than the one kept leaves the
  // higher one. Other users' ids stay as they are.
  Result<void> MarkSeen(std::int64_t userID, std::int64_t notificationID);

  std::string filePath() const;

 private:
  std::string folder_;
  // Calls of the program's operations run at the same time; a read, change
  // and write of the file is one step.
  std::mutex mu_;
};

}  // namespace quorvel::storage
