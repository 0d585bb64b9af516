#pragma once
// Where this run's compressed videos go: a folder of the program's own under
// the temporary folder (mode 0700, made on first use), not the shared
// temporary folder itself, so other users cannot read, replace or pre-empt
// the files, and the program can tidy up after itself. The folder and all it
// holds are removed when the object is destroyed, that is when the program
// ends.
#include <mutex>
#include <string>

#include "common/error.hpp"

namespace quorvel::video {

class CompressOutputs {
 public:
  // `parent`: where the folder is made; empty for the system's temporary folder.
  explicit CompressOutputs(std::string parent = {});
  ~CompressOutputs();
  CompressOutputs(const CompressOutputs&) = delete;
  CompressOutputs& operator=(const CompressOutputs&) = delete;

  // Creates a new, empty file for the compressed form of `input` and returns
  // its path. It is named as TempOutputPath names it ("clip_compressed.mp4");
  // when that name is taken, by a run on another input with the same name, a
  // counter tells them apart ("clip-2_compressed.mp4"). The file is created
  // exclusively, so two runs at once never share one.
  Result<std::string> reserve(const std::string& input);

  // Removes `path` when it is a file of this folder (an upload has taken it,
  // or a run failed); anything else is left alone. True when it removed one.
  bool discard(const std::string& path);

  // The folder; empty until the first reserve.
  std::string folder() const;

 private:
  Result<std::string> ensureFolder();  // with mu_ held

  mutable std::mutex mu_;
  std::string parent_;
  std::string folder_;
};

}  // namespace quorvel::video
