/*
 * Hands out output files for compressed videos inside one private folder and removes them again. A
 * reservation makes the folder if there is none yet, then tries numbered names until one can be
 * created, holding mu_ throughout so that runs on several threads share one folder. Discarding
 * takes the lock just to copy the folder's path.
 */
#include "video/compress_outputs.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "system/private_paths.hpp"
#include "video/compress.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;

// Far beyond any real count of same-named inputs in one run; it only keeps
// a folder that refuses every name from looping for ever.
constexpr int kMaxCandidates = 10000;

// "clip_compressed.mp4", then "clip-2_compressed.mp4", "clip-3_...".
std::string candidateName(const std::string& firstName, int n) {
  if (n == 1) return firstName;
  constexpr std::string_view suffix = "_compressed.mp4";
  // Cuts the 15 characters of the suffix: "clip_compressed.mp4" has 19, which leaves "clip". A
  // shorter firstName would wrap the subtraction.
  const std::string stem = firstName.substr(0, firstName.size() - suffix.size());
  return stem + "-" + std::to_string(n) + std::string(suffix);
}

}  // namespace

CompressOutputs::CompressOutputs(std::string parent) : parent_(std::move(parent)) {}

CompressOutputs::~CompressOutputs() {
  if (folder_.empty()) return;
  std::error_code ec;
  // The error_code form reports a filesystem failure through ec; an exception leaving a destructor
  // would end the program.
  fs::remove_all(folder_, ec);
}

std::string CompressOutputs::folder() const {
  std::lock_guard lock(mu_);
  return folder_;
}

Result<std::string> CompressOutputs::ensureFolder() {
  if (!folder_.empty()) return folder_;
  std::string parent = parent_;
  if (parent.empty()) {
    std::error_code ec;
    parent = fs::temp_directory_path(ec).string();
    if (ec) parent = P_tmpdir;
  }
  auto made = system::makePrivateFolder(parent, "quorvel-compressed-");
  if (!made) return wrap("cannot make a folder for compressed videos in " + parent, made.error());
  folder_ = std::move(*made);
  return folder_;
}

Result<std::string> CompressOutputs::reserve(const std::string& input) {
  std::lock_guard lock(mu_);
  auto folder = ensureFolder();
  if (!folder) return folder;
  const std::string firstName = fs::path(TempOutputPath(input)).filename().string();
  for (int n = 1; n <= kMaxCandidates; ++n) {
    const std::string path = (fs::path(*folder) / candidateName(firstName, n)).string();
    auto created = system::createPrivateFile(path);
    if (!created) return wrap("cannot create " + path, created.error());
    // False means the name is taken, so the next n is tried; an error ends the search at once.
    if (*created) return path;
  }
  return fail("cannot create a file for the compressed video in " + *folder);
}

bool CompressOutputs::discard(const std::string& path) {
  std::string folder = this->folder();
  if (folder.empty() || path.empty()) return false;
  // Resolving ".." in the text first keeps a path such as folder/../x from passing the parent
  // check below.
  const fs::path file = fs::path(path).lexically_normal();
  if (file.parent_path() != fs::path(folder)) return false;
  std::error_code ec;
  return fs::remove(file, ec);
}

}  // namespace quorvel::video
