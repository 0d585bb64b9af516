#include "shell/window/windows/com_file_dialog.hpp"

#include <windows.h>
#include <shobjidl.h>

#include <thread>

#include "system/windows_text.hpp"

namespace quorvel::shell {
namespace {

// Releases a COM interface when it goes out of scope.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

Error dialogError(std::string_view doing, HRESULT result) {
  return system::windowsError("file dialog: " + std::string(doing), static_cast<unsigned long>(result));
}

Result<std::vector<std::string>> showDialog(const app::OpenFilesRequest& request) {
  Com<IFileOpenDialog> dialog;
  HRESULT hr = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()));
  if (FAILED(hr)) return std::unexpected(dialogError("cannot create it", hr));

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM);

  auto title = system::widen(request.title);
  if (!title) return std::unexpected(Error("file dialog: title: " + title.error().message));
  dialog->SetTitle(title->c_str());

  // The texts stay alive until the dialog has shown: COMDLG_FILTERSPEC only
  // points at them. "*.jpg;*.png" is already the dialog's own pattern syntax.
  std::vector<std::wstring> texts;
  texts.reserve(request.filters.size() * 2);
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const auto& filter : request.filters) {
    auto name = system::widen(filter.name);
    auto patterns = system::widen(filter.patterns);
    if (!name || !patterns) return std::unexpected(Error("file dialog: filter " + filter.name + ": not valid UTF-8"));
    texts.push_back(std::move(*name));
    texts.push_back(std::move(*patterns));
    specs.push_back({texts[texts.size() - 2].c_str(), texts.back().c_str()});
  }
  if (!specs.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    dialog->SetFileTypeIndex(1);  // one-based: the first filter
  }

  // The page's window belongs to the browser, and Windows lets a program that
  // is not in the foreground bring up no window in front. The user has just
  // clicked in the page, so the foreground window is the page's: owned by it,
  // the dialog comes up above it and keeps it modal, as a dialog of the
  // window's own would.
  hr = dialog->Show(::GetForegroundWindow());
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::vector<std::string>{};
  if (FAILED(hr)) return std::unexpected(dialogError("cannot show it", hr));

  Com<IShellItemArray> chosen;
  hr = dialog->GetResults(chosen.out());
  if (FAILED(hr)) return std::unexpected(dialogError("cannot read the choice", hr));
  DWORD count = 0;
  chosen->GetCount(&count);
  std::vector<std::string> paths;
  for (DWORD i = 0; i < count; ++i) {
    Com<IShellItem> item;
    if (FAILED(chosen->GetItemAt(i, item.out()))) continue;
    wchar_t* path = nullptr;
    hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(hr)) return std::unexpected(dialogError("cannot read a chosen path", hr));
    paths.push_back(system::narrow(path));
    ::CoTaskMemFree(path);
  }
  return paths;
}

}  // namespace

Result<std::vector<std::string>> ComFileDialog::openFiles(const app::OpenFilesRequest& request) {
  std::unique_lock one(open_, std::try_to_lock);
  if (!one.owns_lock()) return fail("file dialog: another file dialog is open");
  Result<std::vector<std::string>> answer;
  std::thread([&] {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(hr)) {
      answer = std::unexpected(dialogError("cannot initialise COM", hr));
      return;
    }
    answer = showDialog(request);
    ::CoUninitialize();
  }).join();
  return answer;
}

}  // namespace quorvel::shell
