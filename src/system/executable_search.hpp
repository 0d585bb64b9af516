#pragma once
// Finding a helper program (ffmpeg, a browser) the way the system's own
// lookup does, but never in the working folder: an empty or relative entry of
// the search path means "wherever this program was started from", which could
// run a stranger's copy.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::system {

// The folder of this program's own executable; empty when unknown.
std::string executableDirectory();

// The search path of this program's environment (PATH).
std::string searchPathVariable();

// The file `path` runs: as named when it is a runnable file, or on Windows
// the first of it with a suffix of PATHEXT (".exe", ".cmd", ...).
std::optional<std::string> runnableFile(const std::string& path);

// `name` in `folder` as the system would run it. Only existence counts there,
// not permission bits: what the user put beside the program is meant to run.
std::optional<std::string> programIn(const std::string& folder, std::string_view name);

// The first runnable `name` in the absolute folders of a search path
// (entries separated by ':', on Windows by ';').
std::optional<std::string> searchPath(std::string_view name, std::string_view pathList);

}  // namespace quorvel::system
