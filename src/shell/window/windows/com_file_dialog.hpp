#pragma once
// The system's own dialog for choosing several existing files (IFileOpenDialog).
#include <mutex>

#include "app/file_dialog.hpp"

namespace quorvel::shell {

// Each dialog runs on a thread of its own, initialised for COM as a
// single-threaded apartment for the dialog's duration. The calls come on the
// bridge's pool threads, whose COM state is not ours to change: one of them
// may already be in the multithreaded apartment, where the dialog cannot run.
// One dialog at a time; a second request while one is open is refused.
class ComFileDialog final : public app::FileDialog {
 public:
  Result<std::vector<std::string>> openFiles(const app::OpenFilesRequest& request) override;

 private:
  std::mutex open_;
};

}  // namespace quorvel::shell
