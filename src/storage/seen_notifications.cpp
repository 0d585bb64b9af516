/*
 * Keeps one number per user in a JSON file and raises it as newer notifications are seen. Both
 * operations check the user id, take the mutex and read the file afresh through readMarks, so no
 * marks are held in memory between calls. A lookup turns what it finds into a number; an update
 * changes one key and writes the whole object back.
 */
#include "storage/seen_notifications.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "common/json.hpp"
#include "common/json_input.hpp"
#include "storage/private_files.hpp"

namespace quorvel::storage {
namespace {

constexpr const char* kSeenFileName = "notifications.json";
// A user id and a number per person on this computer: far below this.
constexpr std::size_t kSeenFileLimit = 1 << 20;

Result<void> checkUser(std::int64_t userID) {
  if (userID <= 0) return fail("invalid user id: " + std::to_string(userID));
  return {};
}

}  // namespace

SeenNotifications::SeenNotifications(const std::string& homeDir) : folder_(dataFolderIn(homeDir)) {}

std::string SeenNotifications::filePath() const { return folder_ + "/" + kSeenFileName; }

namespace {

// The file's object; an empty one when there is no file or it holds
// something else (a torn or foreign file is replaced by the next change).
Result<Json> readMarks(const std::string& path) {
  auto content = readWholeFile(path, kSeenFileLimit);
  // A failed read stays an error and does not become an empty object: MarkSeen would otherwise
  // write back one user's mark and drop all the others.
  if (!content) return wrap("failed to read seen notifications", content.error());
  if (!*content) return Json::object();
  auto marks = parseJson(**content);
  if (!marks || !marks->is_object()) return Json::object();
  return std::move(*marks);
}

}  // namespace

Result<std::int64_t> SeenNotifications::LastSeen(std::int64_t userID) {
  if (auto ok = checkUser(userID); !ok) return std::unexpected(ok.error());
  std::lock_guard lock(mu_);
  auto marks = readMarks(filePath());
  if (!marks) return std::unexpected(marks.error());
  const auto it = marks->find(std::to_string(userID));
  // A value of another type, such as a number in quotes, counts as nothing seen.
  if (it == marks->end() || !it->is_number_integer()) return 0;
  return std::max<std::int64_t>(0, it->get<std::int64_t>());
}

Result<void> SeenNotifications::MarkSeen(std::int64_t userID, std::int64_t notificationID) {
  if (auto ok = checkUser(userID); !ok) return std::unexpected(ok.error());
  if (notificationID < 0) return fail("invalid notification id: " + std::to_string(notificationID));
  std::lock_guard lock(mu_);
  auto marks = readMarks(filePath());
  if (!marks) return std::unexpected(marks.error());
  const std::string key = std::to_string(userID);
  const auto it = marks->find(key);
  // With 40 kept, marking 40 or 35 ends here without a write, while 41 goes on. A kept value that
  // is no integer is overwritten.
  if (it != marks->end() && it->is_number_integer() && it->get<std::int64_t>() >= notificationID) return {};
  (*marks)[key] = notificationID;

  if (auto made = makeFolders(folder_, kPrivateFolderMode); !made) return wrap("failed to create data folder", made.error());
  if (auto written = replaceFile(folder_, kSeenFileName, marks->dump(), kPrivateFileMode); !written)
    return wrap("failed to write seen notifications", written.error());
  return {};
}

}  // namespace quorvel::storage
