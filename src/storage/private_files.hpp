#pragma once
// Whole-file reads and writes for small files that only their owner may read.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::storage {

// The program's folder and files are the user's alone.
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// The program's data folder, `.quorvel-desktop` in `homeDir`, or in the
// working folder when `homeDir` is empty. Everything the program keeps
// between runs lives there.
std::string dataFolderIn(const std::string& homeDir);

// Creates `path` and any missing parents, each with exactly `mode`. Folders
// that already exist are left as they are.
Result<void> makeFolders(const std::string& path, mode_t mode);

// The whole file; no value when it does not exist. Larger than `limit`: an error.
Result<std::optional<std::string>> readWholeFile(const std::string& path, std::size_t limit);

// Replaces `folder`/`name` whole, with `mode`: the bytes go to a temporary
// file in the same folder, reach the disk, and only then take the name. A
// crash leaves the old file or the new one, never a part of either.
Result<void> replaceFile(const std::string& folder, const std::string& name, std::string_view bytes, mode_t mode);

// Removes the file; one that does not exist is no error.
Result<void> removeFile(const std::string& path);

}  // namespace quorvel::storage
