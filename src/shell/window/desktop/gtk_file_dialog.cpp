/*
 * Lets a worker thread ask the user for files and sleep until the answer comes. openFiles posts
 * show to the main thread and blocks on a future; the user's response, or close, leads to finish,
 * which fulfils the promise behind it. The requests on screen sit in a set touched on the main
 * thread alone, while the closed flag is shared with the workers under the mutex. Cancelling gives
 * an empty list, not an error.
 */
#include "shell/window/desktop/gtk_file_dialog.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <future>

#include "shell/window/frame/main_thread.hpp"

namespace quorvel::shell {

struct GtkFileDialog::Pending {
  GtkFileChooserNative* chooser = nullptr;
  std::promise<std::vector<std::string>> answer;
  std::shared_ptr<GtkFileDialog> owner;  // kept alive while the dialog is up
};

namespace {

std::vector<std::string> splitPatterns(std::string_view patterns) {
  std::vector<std::string> out;
  while (!patterns.empty()) {
    const auto end = patterns.find(';');
    auto piece = patterns.substr(0, end);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    if (!piece.empty()) out.emplace_back(piece);
    // npos + 1 wraps to 0, so without this break the last piece would be read again forever.
    // "*.jpg; *.png;" gives two patterns, as empty pieces are dropped.
    if (end == std::string_view::npos) break;
    patterns.remove_prefix(end + 1);
  }
  return out;
}

std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) paths.emplace_back(static_cast<char*>(item->data));
  g_slist_free_full(files, g_free);
  return paths;
}

}  // namespace

std::string caseInsensitivePattern(std::string_view pattern) {
  std::string out;
  for (const char c : pattern) {
    // isalpha is undefined for a negative char, which bytes above 0x7f can be.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

void GtkFileDialog::setParent(GtkWindow* parent) { parent_ = parent; }

Result<std::vector<std::string>> GtkFileDialog::openFiles(const app::OpenFilesRequest& request) {
  // Waiting on the main loop's thread would block the very loop that must show the dialog.
  if (g_main_context_is_owner(nullptr)) return fail("the file dialog cannot be opened from the window's own thread");
  auto pending = std::make_shared<Pending>();
  auto answer = pending->answer.get_future();
  {
    std::lock_guard lock(mu_);
    if (closed_) return fail("the window is closed");
  }
  // Forms a cycle through open_ that keeps both alive while the dialog is up; finish breaks it by
  // resetting the owner.
  pending->owner = shared_from_this();
  runOnMainThread([pending, request] { pending->owner->show(pending, request); });
  return answer.get();
}

void GtkFileDialog::show(const std::shared_ptr<Pending>& pending, const app::OpenFilesRequest& request) {
  {
    std::lock_guard lock(mu_);
    // close may have run since openFiles checked, so the flag is read again. finish runs with the
    // mutex held here and must not lock it.
    if (closed_) return finish(pending, {});
  }
  auto* chooser = gtk_file_chooser_native_new(request.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open",
                                              "_Cancel");
  auto* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, TRUE);
  gtk_file_chooser_set_local_only(files, TRUE);
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
    for (const auto& pattern : splitPatterns(filter.patterns)) {
      gtk_file_filter_add_pattern(gtkFilter, caseInsensitivePattern(pattern).c_str());
    }
    gtk_file_chooser_add_filter(files, gtkFilter);  // takes the filter
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  pending->chooser = chooser;
  open_.insert(pending);

  // The signal's data is the Pending, which open_ holds until finish().
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* pending = static_cast<Pending*>(data);
                     auto paths = response == GTK_RESPONSE_ACCEPT ? chosenPaths(GTK_FILE_CHOOSER(dialog))
                                                                  : std::vector<std::string>{};
                     // Finds the shared pointer behind the raw one. It returns at once, since
                     // finish erases this element and the loop could not go on from it.
                     for (const auto& held : pending->owner->open_) {
                       if (held.get() == pending) return held->owner->finish(held, std::move(paths));
                     }
                   }),
                   pending.get());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkFileDialog::finish(const std::shared_ptr<Pending>& pending, std::vector<std::string> paths) {
  auto keep = pending;  // open_ may hold the last reference
  open_.erase(keep);
  if (keep->chooser != nullptr) {
    // No response may arrive after this: a promise can be set once, and a second answer would
    // throw.
    g_signal_handlers_disconnect_by_data(keep->chooser, keep.get());
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(keep->chooser));
    // Not destroyed here: this may run inside the dialog's own "response"
    // signal, after which GTK still uses the dialog.
    g_idle_add(
        [](gpointer chooser) {
          gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
          g_object_unref(chooser);
          return G_SOURCE_REMOVE;
        },
        keep->chooser);
    keep->chooser = nullptr;
  }
  keep->answer.set_value(std::move(paths));
  keep->owner.reset();
}

void GtkFileDialog::close() {
  {
    std::lock_guard lock(mu_);
    // Set before the loop below, so that a show still queued answers with an empty list and opens
    // no dialog.
    closed_ = true;
  }
  while (!open_.empty()) finish(*open_.begin(), {});
  parent_ = nullptr;
}

}  // namespace quorvel::shell
