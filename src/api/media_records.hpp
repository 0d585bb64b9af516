#pragma once
// Records of the media library and of uploads.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/record.hpp"
#include "common/time.hpp"

namespace quorvel::api {

// An asset of the library.
struct MediaAsset {
  std::int64_t ID = 0;
  std::string Name;
  std::string URL;  // where the file can be fetched
  std::string ThumbnailURL;
  std::string Type;  // "image" or "video"
  std::string Status;
  std::string Source;
  std::string AspectRatio;
  std::optional<std::int64_t> FolderID;  // null when the asset is in no folder
  List<std::string> Tags;
  bool IsArchived = false;
  std::optional<std::int64_t> ContentGroup;
  Time CreatedAt;
  static constexpr auto fields() {
    using M = MediaAsset;
    return std::tuple{field("id", &M::ID),
                      field("name", &M::Name),
                      field("url", &M::URL),
                      field("thumbnail_url", &M::ThumbnailURL),
                      field("type", &M::Type),
                      field("status", &M::Status),
                      field("source", &M::Source),
                      field("aspect_ratio", &M::AspectRatio),
                      field("folder", &M::FolderID),
                      field("tags", &M::Tags),
                      field("is_archived", &M::IsArchived),
                      field("content_group", &M::ContentGroup),
                      field("created_at", &M::CreatedAt)};
  }
};

// An item of the content library.
struct LibraryAsset {
  std::int64_t ID = 0;
  std::string Name;
  std::string Type;
  std::string URL;
  std::string ThumbnailURL;
  std::optional<std::int64_t> ContentGroup;
  std::int64_t AssetCount = 0;
  static constexpr auto fields() {
    using L = LibraryAsset;
    return std::tuple{field("id", &L::ID),
                      field("name", &L::Name),
                      field("type", &L::Type),
                      field("url", &L::URL),
                      field("thumbnail_url", &L::ThumbnailURL),
                      field("content_group", &L::ContentGroup),
                      field("asset_count", &L::AssetCount)};
  }
};

struct MediaFolder {
  std::int64_t ID = 0;
  std::string Name;
  std::string Color;
  std::int64_t AssetCount = 0;
  std::int64_t Order = 0;
  static constexpr auto fields() {
    return std::tuple{field("id", &MediaFolder::ID), field("name", &MediaFolder::Name),
                      field("color", &MediaFolder::Color), field("asset_count", &MediaFolder::AssetCount),
                      field("order", &MediaFolder::Order)};
  }
};

// One page of a listing.
template <class T>
struct PaginatedResponse {
  std::int64_t Count = 0;  // items over all pages
  std::string Next;        // URL of the next page; empty on the last
  std::string Previous;    // URL of the previous page; empty on the first
  List<T> Results;
  static constexpr auto fields() {
    return std::tuple{field("count", &PaginatedResponse::Count), field("next", &PaginatedResponse::Next),
                      field("previous", &PaginatedResponse::Previous), field("results", &PaginatedResponse::Results)};
  }
};

struct PresignedUploadRequest {
  std::string Filename;
  std::string ContentType;
  std::string AssetType;  // "image" or "video"
  static constexpr auto fields() {
    return std::tuple{field("filename", &PresignedUploadRequest::Filename),
                      field("content_type", &PresignedUploadRequest::ContentType),
                      field("asset_type", &PresignedUploadRequest::AssetType)};
  }
};

struct PresignedUploadResponse {
  std::string UploadURL;    // absolute URL to PUT the file's bytes to
  std::string StoragePath;  // where the file will lie in storage
  std::string PublicURL;    // where the file will be reachable
  std::string ContentType;  // what the PUT must declare
  static constexpr auto fields() {
    return std::tuple{field("upload_url", &PresignedUploadResponse::UploadURL),
                      field("storage_path", &PresignedUploadResponse::StoragePath),
                      field("public_url", &PresignedUploadResponse::PublicURL),
                      field("content_type", &PresignedUploadResponse::ContentType)};
  }
};

struct FinalizeUploadEntry {
  std::string Filename;
  std::string StoragePath;  // as the presign answer gave it
  std::string PublicURL;    // as the presign answer gave it
  static constexpr auto fields() {
    return std::tuple{field("filename", &FinalizeUploadEntry::Filename),
                      field("storage_path", &FinalizeUploadEntry::StoragePath),
                      field("public_url", &FinalizeUploadEntry::PublicURL)};
  }
};

struct FinalizeUploadRequest {
  List<FinalizeUploadEntry> Uploads;
  static constexpr auto fields() { return std::tuple{field("uploads", &FinalizeUploadRequest::Uploads)}; }
};

struct FinalizeUploadResponse {
  bool Success = false;
  std::int64_t Count = 0;
  List<MediaAsset> Assets;  // the assets created
  static constexpr auto fields() {
    return std::tuple{field("success", &FinalizeUploadResponse::Success),
                      field("count", &FinalizeUploadResponse::Count),
                      field("assets", &FinalizeUploadResponse::Assets)};
  }
};

struct FolderNameRequest {
  std::string Name;
  static constexpr auto fields() { return std::tuple{field("name", &FolderNameRequest::Name)}; }
};

struct MoveAssetsRequest {
  std::vector<std::int64_t> AssetIDs;  // an array even when empty
  static constexpr auto fields() { return std::tuple{field("asset_ids", &MoveAssetsRequest::AssetIDs)}; }
};

struct MoveAssetsResponse {
  std::int64_t Moved = 0;
  static constexpr auto fields() { return std::tuple{field("moved", &MoveAssetsResponse::Moved)}; }
};

}  // namespace quorvel::api
