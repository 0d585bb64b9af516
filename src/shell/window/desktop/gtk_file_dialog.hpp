#pragma once
// The native dialog for choosing several existing files, over
// GtkFileChooserNative (the desktop portal where there is one). Operations
// call it from their worker threads; it shows the dialog on the main thread
// and waits for the user's answer.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_dialog.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quorvel::shell {

class GtkFileDialog final : public app::FileDialog, public std::enable_shared_from_this<GtkFileDialog> {
 public:
  // Main thread: the window the dialog belongs to.
  void setParent(GtkWindow* parent);
  // Main thread, when the window closes: open dialogs end as cancelled and
  // later requests fail.
  void close();

  Result<std::vector<std::string>> openFiles(const app::OpenFilesRequest& request) override;

  struct Pending;

 private:
  void show(const std::shared_ptr<Pending>& pending, const app::OpenFilesRequest& request);
  void finish(const std::shared_ptr<Pending>& pending, std::vector<std::string> paths);

  std::mutex mu_;
  bool closed_ = false;
  // Main thread only.
  GtkWindow* parent_ = nullptr;
  std::set<std::shared_ptr<Pending>> open_;
};

// "*.jpg" as a pattern that matches any case, "*.[jJ][pP][gG]": file names
// from cameras and other systems are often upper case, and GTK's patterns
// are case-sensitive.
std::string caseInsensitivePattern(std::string_view pattern);

}  // namespace quorvel::shell
