#pragma once
// The native dialog for choosing several existing files. The window shell
// gives the GTK dialog; browser mode answers from the environment.
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvel::app {

struct FileFilter {
  std::string name;
  std::string patterns;  // "*.jpg;*.png"
};

struct OpenFilesRequest {
  std::string title;
  std::vector<FileFilter> filters;  // the dialog opens on the first
};

// The dialog for media files: "Select Media Files", opening on "Images and
// videos" (every supported extension), with "Images" and "Videos" to narrow
// it. The patterns come from the extension lists of files/, so the dialog
// offers exactly what the library takes.
const OpenFilesRequest& mediaFilesRequest();

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // The chosen paths in the dialog's order; empty when the user cancelled.
  virtual Result<std::vector<std::string>> openFiles(const OpenFilesRequest& request) = 0;
};

// Browser mode: paths from QUORVEL_PICK_FILES (separated by ':'), or the
// error "file dialog is not available in browser mode" when it is unset.
class EnvironmentFileDialog final : public FileDialog {
 public:
  Result<std::vector<std::string>> openFiles(const OpenFilesRequest& request) override;
};

}  // namespace quorvel::app
