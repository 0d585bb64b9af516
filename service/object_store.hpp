// The object store behind presigned uploads: files under <data>/storage,
// addressed by key, written by signed PUTs and served back with their type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::service {

class Database;

class ObjectStore {
 public:
  // `signingKey` signs upload URLs; it is made fresh for every run.
  ObjectStore(std::filesystem::path root, std::string signingKey);

  // Keys are slash-separated segments of [A-Za-z0-9._-], none starting
  // with a dot, so a key can never leave the store's folder.
  static bool validKey(std::string_view key);

  std::filesystem::path pathOf(std::string_view key) const;

  // HMAC-SHA256 over method, key, content type and expiry, in hex.
  std::string signature(std::string_view method, std::string_view key,
                        std::string_view contentType, int64_t expires) const;
  bool verify(std::string_view method, std::string_view key, std::string_view contentType,
              int64_t expires, std::string_view signatureHex) const;

  // A new part file beside the key's final place; the caller renames it with
  // commit() when the whole body arrived, or removes it.
  std::filesystem::path partPath(std::string_view key) const;
  void commit(Database& db, std::string_view key, const std::filesystem::path& part,
              std::string_view contentType) const;

  // Stores bytes under a key at once (demo data, thumbnails).
  void put(Database& db, std::string_view key, std::string_view contentType,
           std::string_view bytes) const;
  // Records a file already written at pathOf(key).
  void record(Database& db, std::string_view key, std::string_view contentType) const;
  void remove(Database& db, std::string_view key) const;

 private:
  std::filesystem::path root_;
  std::string signingKey_;
};

}  // namespace quorvel::service
