/*
 * Keeps objects as files under one root folder, with a row for each in the objects table. A write
 * goes to a part file named by partPath, then commit renames it into place and records it; put
 * runs the whole sequence for bytes already in memory. signature and verify use only their
 * arguments and the signing key. pathOf joins the key unchecked, so keys from outside must pass
 * validKey first.
 */
#include "object_store.hpp"

#include <fstream>
#include <stdexcept>

#include "clock.hpp"
#include "crypto.hpp"
#include "database.hpp"

namespace quorvel::service {

namespace fs = std::filesystem;

ObjectStore::ObjectStore(fs::path root, std::string signingKey)
    : root_(std::move(root)), signingKey_(std::move(signingKey)) {
  fs::create_directories(root_);
}

bool ObjectStore::validKey(std::string_view key) {
  if (key.empty() || key.size() > 512) return false;
  bool segmentStart = true;
  for (char c : key) {
    if (c == '/') {
      if (segmentStart) return false;  // empty segment
      segmentStart = true;
      continue;
    }
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (segmentStart && !plain) return false;  // no dot-files, no ".."
    if (!plain && c != '.') return false;
    segmentStart = false;
  }
  // Still being at a segment start here means the key ended in a slash, leaving an empty last
  // segment.
  return !segmentStart;
}

fs::path ObjectStore::pathOf(std::string_view key) const { return root_ / std::string(key); }

std::string ObjectStore::signature(std::string_view method, std::string_view key,
                                   std::string_view contentType, int64_t expires) const {
  // Newlines keep the fields apart, so moving characters from one field to the next changes the
  // message; a valid key cannot contain one.
  const std::string message = std::string(method) + "\n" + std::string(key) + "\n" +
                              std::string(contentType) + "\n" + std::to_string(expires);
  return toHex(hmacSha256(signingKey_, message));
}

bool ObjectStore::verify(std::string_view method, std::string_view key,
                         std::string_view contentType, int64_t expires,
                         std::string_view signatureHex) const {
  return constantTimeEqual(signature(method, key, contentType, expires), signatureHex);
}

fs::path ObjectStore::partPath(std::string_view key) const {
  const fs::path target = pathOf(key);
  fs::create_directories(target.parent_path());
  // The part file shares the target's folder, so the rename stays within one directory. Its
  // leading dot makes a name that validKey refuses, and the random suffix keeps two uploads of one
  // key apart.
  return target.parent_path() / ("." + target.filename().string() + "." + toHex(randomBytes(6)) + ".part");
}

void ObjectStore::commit(Database& db, std::string_view key, const fs::path& part,
                         std::string_view contentType) const {
  // The rename comes first because record reads the size from the final path.
  fs::rename(part, pathOf(key));
  record(db, key, contentType);
}

void ObjectStore::put(Database& db, std::string_view key, std::string_view contentType,
                      std::string_view bytes) const {
  const fs::path part = partPath(key);
  {
    std::ofstream out(part, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + part.string());
  }
  commit(db, key, part, contentType);
}

void ObjectStore::record(Database& db, std::string_view key, std::string_view contentType) const {
  db.exec(
      "INSERT INTO objects (key, content_type, size, created_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (key) DO UPDATE SET content_type = ?2, size = ?3, created_at = ?4",
      key, contentType, int64_t(fs::file_size(pathOf(key))), unixNow());
}

void ObjectStore::remove(Database& db, std::string_view key) const {
  std::error_code ec;
  // With an error code passed, a failed removal does not throw, and the row is still deleted.
  fs::remove(pathOf(key), ec);
  db.exec("DELETE FROM objects WHERE key = ?1", key);
}

}  // namespace quorvel::service
