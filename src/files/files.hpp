#pragma once
// What a local file is before it goes into the media library: whether its
// extension is a supported image or video one, the MIME type its first bytes
// show, its `FileInfo`, the entries of a folder, and its whole content.
//
// All functions are free, keep no state and may be called from any thread.
// File-system failures come back as "<op> <path>: <reason>", for example
// "open /x: no such file or directory".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.hpp"
#include "common/record.hpp"
#include "system/regular_file.hpp"

namespace quorvel::files {

struct FileInfo {
  std::string Name;      // last element of the path
  std::string Path;      // as given, or the folder joined with the name
  std::int64_t Size = 0;
  bool IsDir = false;
  std::string MimeType;  // empty for folders and when detection failed
  static constexpr auto fields() {
    return std::tuple{field("name", &FileInfo::Name), field("path", &FileInfo::Path),
                      field("size", &FileInfo::Size), field("is_dir", &FileInfo::IsDir),
                      field("mime_type", &FileInfo::MimeType)};
  }
};

// The supported extensions, lower case with the leading dot: the one list of
// what the media library takes, which the open dialog's filters are made of.
std::span<const std::string_view> ImageExtensions();
std::span<const std::string_view> VideoExtensions();

// True when the extension (case-insensitive) is a supported image or video
// one. Only the name is looked at; the file need not exist.
bool IsSupportedMedia(std::string_view path);

// The MIME type shown by the first 512 bytes of the file, read once. An empty
// file is an error ("the file is empty"): it has no type; so is anything but a regular file
// (a named pipe or a device is never read).
Result<std::string> DetectMimeType(const std::string& path);

// The file's attributes, following links. MIME detection failures leave
// `MimeType` empty and do not fail the call.
Result<FileInfo> GetFileInfo(const std::string& path);
// The same of a file already opened, read through its descriptor.
FileInfo GetFileInfo(const system::RegularFile& file);

// One level of the folder, sorted by name in byte order, without names that
// begin with "." and, when `mediaOnly`, without files that are not supported
// media. Folders are always kept. Entries are described without following
// links; an entry whose attributes cannot be read is left out.
Result<std::vector<FileInfo>> ListDirectory(const std::string& dir, bool mediaOnly);

// The whole content of the file.
Result<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);

}  // namespace quorvel::files
