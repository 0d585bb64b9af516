/*
 * Claims a randomly named folder under the system's temporary directory and deletes it on
 * destruction, so the object must outlive its paths' use.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <random>
#include <string>

namespace quorvel::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (;;) {
      auto candidate = std::filesystem::temp_directory_path() / ("quorvel-test-" + std::to_string(random()));
      // False means the folder already exists, so another number is drawn; other failures throw,
      // ending the loop.
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate.string();
        return;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    // With the error code, a failed removal doesn't throw out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};

}  // namespace quorvel::testing
