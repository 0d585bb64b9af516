#include "files/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/sniff.hpp"

namespace quorvel::files {
namespace {

// Lower case, leading dot included.
constexpr std::array<std::string_view, 7> imageExtensions{".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".svg"};
constexpr std::array<std::string_view, 6> videoExtensions{".mp4", ".mov", ".avi", ".mkv", ".webm", ".m4v"};

namespace fs = std::filesystem;

// From the last dot to the end, unless a path separator comes first.
std::string_view extensionOf(std::string_view path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return path.substr(i);
    if (path[i] == '/' || path[i] == '\\') break;
  }
  return {};
}

// Lower-cases an extension for comparison with the (ASCII) sets. Besides the
// ASCII letters only two characters lower-case to ASCII ones: KELVIN SIGN
// (U+212A) to "k" and LATIN CAPITAL LETTER I WITH DOT ABOVE (U+0130) to "i";
// every other non-ASCII character stays non-ASCII and can never match.
std::string lowerForMatching(std::string_view ext) {
  std::string out;
  out.reserve(ext.size());
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if (ext.substr(i, 3) == "\xE2\x84\xAA") out += 'k', i += 2;
    else if (ext.substr(i, 2) == "\xC4\xB0") out += 'i', i += 1;
    else out += c;
  }
  return out;
}

// Paths are UTF-8 text on every system; the standard library's own
// conversion of narrow text follows the C locale on Windows instead.
fs::path pathOf(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string textOf(const fs::path& path) {
  const auto utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// Where a path's elements meet: "/", and on Windows "\\" as well.
constexpr std::string_view separators = fs::path::preferred_separator == '/' ? "/" : "/\\";

// The last element of a path, trailing separators ignored.
std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && separators.find(path.back()) != std::string_view::npos) path.remove_suffix(1);
  if (path.size() == 1 && separators.find(path[0]) != std::string_view::npos) return std::string(path);
  const auto slash = path.find_last_of(separators);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string mimeTypeOrEmpty(const std::string& path) {
  auto type = DetectMimeType(path);
  return type ? std::move(*type) : std::string();
}

// The standard library reports these in the C library's numbers, on every
// system, so they read like the program's other reasons.
Error fileSystemError(const std::string& context, const std::error_code& ec) {
  return ec.category() == std::generic_category() ? systemError(context, ec.value()) : Error{context + ": " + ec.message()};
}

Result<std::vector<std::string>> sortedEntryNames(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator entry(pathOf(dir), ec);
  if (ec) return std::unexpected(fileSystemError("open " + dir, ec));
  std::vector<std::string> names;
  for (; entry != fs::directory_iterator(); entry.increment(ec)) {
    names.push_back(textOf(entry->path().filename()));
  }
  if (ec) return std::unexpected(fileSystemError("readdirent " + dir, ec));
  std::sort(names.begin(), names.end());  // byte order
  return names;
}

}  // namespace

std::span<const std::string_view> ImageExtensions() { return imageExtensions; }
std::span<const std::string_view> VideoExtensions() { return videoExtensions; }

bool IsSupportedMedia(std::string_view path) {
  const std::string ext = lowerForMatching(extensionOf(path));
  auto in = [&](const auto& set) { return std::find(set.begin(), set.end(), ext) != set.end(); };
  return in(imageExtensions) || in(videoExtensions);
}

namespace {

// The size of a plain file, the length of a link's own text; 0 for folders
// and whatever else a path names.
std::int64_t sizeOf(const std::string& path, const fs::file_status& status) {
  std::error_code ec;
  if (fs::is_symlink(status)) return static_cast<std::int64_t>(fs::read_symlink(pathOf(path), ec).native().size());
  if (!fs::is_regular_file(status)) return 0;
  const auto size = fs::file_size(pathOf(path), ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// From the start of the file, whatever its read position.
Result<std::string> sniffOpened(const system::RegularFile& file) {
  std::array<std::uint8_t, sniffLength> buffer;
  auto n = file.readAt(0, buffer.data(), buffer.size());
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return fail("the file is empty");
  return std::string(detectContentType(std::span(buffer.data(), *n)));
}

}  // namespace

Result<std::string> DetectMimeType(const std::string& path) {
  // A named pipe or a device in a listed folder must not hold the caller.
  auto file = system::RegularFile::open(path);
  if (!file) return std::unexpected(file.error());
  return sniffOpened(*file);
}

Result<FileInfo> GetFileInfo(const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(pathOf(path), ec);
  if (ec) return std::unexpected(fileSystemError("stat " + path, ec));
  FileInfo info;
  info.Name = baseName(path);
  info.Path = path;
  info.IsDir = fs::is_directory(status);
  info.Size = sizeOf(path, status);
  if (!info.IsDir) info.MimeType = mimeTypeOrEmpty(path);
  return info;
}

FileInfo GetFileInfo(const system::RegularFile& file) {
  FileInfo info;
  info.Name = baseName(file.path());
  info.Path = file.path();
  info.Size = file.size();
  auto type = sniffOpened(file);
  if (type) info.MimeType = std::move(*type);
  return info;
}

Result<std::vector<FileInfo>> ListDirectory(const std::string& dir, bool mediaOnly) {
  auto names = sortedEntryNames(dir);
  if (!names) return wrap("failed to read directory", names.error());

  std::vector<FileInfo> entries;
  for (const auto& name : *names) {
    if (name.starts_with('.')) continue;
    std::string path = textOf((pathOf(dir) / pathOf(name)).lexically_normal());
    // Links are listed as themselves, not as what they point at.
    std::error_code ec;
    const auto status = fs::symlink_status(pathOf(path), ec);
    if (ec) continue;  // gone or unreadable: left out
    FileInfo info;
    info.Name = name;
    info.IsDir = fs::is_directory(status);
    info.Size = sizeOf(path, status);
    info.Path = std::move(path);
    if (!info.IsDir) {
      if (mediaOnly && !IsSupportedMedia(info.Path)) continue;
      info.MimeType = mimeTypeOrEmpty(info.Path);
    }
    entries.push_back(std::move(info));
  }
  return entries;
}

Result<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
  // A device such as /dev/zero would never end.
  auto file = system::RegularFile::open(path);
  if (!file) return std::unexpected(file.error());

  std::vector<std::uint8_t> content;
  if (file->size() > 0) content.reserve(static_cast<std::size_t>(file->size()));
  std::array<std::uint8_t, 64 * 1024> chunk;
  for (;;) {
    auto n = file->read(chunk.data(), chunk.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    content.insert(content.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  return content;
}

}  // namespace quorvel::files
