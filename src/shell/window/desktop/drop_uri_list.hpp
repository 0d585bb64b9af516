#pragma once
// What a drop from the file manager brings: the "text/uri-list" it offers,
// sorted into local files the program can upload and the rest, which the
// page names in a message. Plain GLib, no widgets, so it is tested on its own.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/record.hpp"

namespace quorvel::shell {

struct DroppedFiles {
  std::vector<std::string> paths;    // absolute paths of readable regular files, in drop order
  std::vector<std::string> skipped;  // base names of folders, unreadable items and non-file URIs
  static constexpr auto fields() {
    return std::tuple{field("paths", &DroppedFiles::paths), field("skipped", &DroppedFiles::skipped)};
  }
};

// Reads a text/uri-list (lines separated by CRLF or LF; "#" lines are
// comments). Only local file: URIs, decoded by GLib, can become paths.
DroppedFiles classifyDroppedURIs(std::string_view uriList);

}  // namespace quorvel::shell
