// The native file dialog on a real (virtual) display: what the user sees,
// what comes back for a choice and for a cancel, and that closing the window
// releases a caller that waits for the dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/window/desktop/gtk_file_dialog.hpp"
#include "support/temp_dir.hpp"
#include "shell/window/display/own_display.hpp"
#include "shell/window/display/processes.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::testing;
using quorvel::shell::GtkFileDialog;
using Answer = quorvel::Result<std::vector<std::string>>;

const quorvel::app::OpenFilesRequest& kRequest = quorvel::app::mediaFilesRequest();

// One display for the whole program: GTK opens it once.
class Display : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(display_.start());
    ::setenv("GTK_USE_PORTAL", "0", 1);  // the dialog of GTK itself, which the test can answer
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override { display_.stop(); }

 private:
  OwnDisplay display_;
};

[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display);

// Runs the main loop until `done` holds (or patience runs out).
bool runMainLoopUntil(auto done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The dialog on screen (mapped: a user can only answer what is drawn).
GtkFileChooserDialog* shownDialog() {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// The dialog's list of files: the tree view inside it.
GtkTreeView* fileList(GtkWidget* widget) {
  if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkTreeView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = fileList(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

bool ready(const std::shared_future<Answer>& answer) {
  return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"beach.JPG", "clip.mp4", "notes.txt"}) std::ofstream(tmp_.file(name)) << "x";
  }
  // A test that failed half-way must not leave a caller waiting for a dialog.
  void TearDown() override {
    dialog_->close();
    runMainLoopUntil([&] { return std::ranges::all_of(answers_, [](const auto& a) { return ready(a); }); });
  }

  // Operations call the dialog from a worker thread, never from the main one.
  std::shared_future<Answer> openFromWorker() {
    answers_.push_back(std::async(std::launch::async, [dialog = dialog_] { return dialog->openFiles(kRequest); }).share());
    return answers_.back();
  }

  TempDir tmp_;
  std::shared_ptr<GtkFileDialog> dialog_ = std::make_shared<GtkFileDialog>();
  std::vector<std::shared_future<Answer>> answers_;
};

TEST_F(FileDialogTest, ShowsTheRequestAndReturnsTheChosenFiles) {
  auto answer = openFromWorker();
  GtkFileChooserDialog* shown = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] { return (shown = shownDialog()) != nullptr; }));
  auto* chooser = GTK_FILE_CHOOSER(shown);

  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown)), "Select Media Files");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  std::vector<std::string> names;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* f = filters; f != nullptr; f = f->next) names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], kRequest.filters[0].name);
  EXPECT_EQ(names[1], kRequest.filters[1].name);
  EXPECT_EQ(names[2], kRequest.filters[2].name);

  // Upper-case extensions match too; other files do not.
  auto matches = [](GtkFileFilter* filter, const char* name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info) != FALSE;
  };
  // It opens on "Images and videos": both files show, whatever the case of their names.
  auto* current = gtk_file_chooser_get_filter(chooser);
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(current), "Images and videos");
  EXPECT_TRUE(matches(current, "beach.JPG"));
  EXPECT_TRUE(matches(current, "clip.mp4"));
  EXPECT_FALSE(matches(current, "notes.txt"));
  auto* images = GTK_FILE_FILTER(g_slist_nth_data(filters, 1));
  EXPECT_TRUE(matches(images, "logo.svg"));
  EXPECT_FALSE(matches(images, "clip.mp4"));
  g_slist_free(filters);

  gtk_file_chooser_set_current_folder(chooser, tmp_.path().c_str());
  const std::string beach = tmp_.file("beach.JPG"), clip = tmp_.file("clip.mp4");
  // As a user would: select everything the folder shows (Ctrl+A), once the
  // list has loaded; notes.txt is filtered out.
  GtkTreeView* list = fileList(GTK_WIDGET(shown));
  ASSERT_NE(list, nullptr);
  auto chosenCount = [&] {
    GSList* chosen = gtk_file_chooser_get_filenames(chooser);
    const auto count = g_slist_length(chosen);
    g_slist_free_full(chosen, g_free);
    return count;
  };
  ASSERT_TRUE(runMainLoopUntil([&] {
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(list));
    return chosenCount() == 2;
  }));
  gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);

  ASSERT_TRUE(runMainLoopUntil([&] { return ready(answer); }));
  auto paths = answer.get();
  ASSERT_TRUE(paths) << paths.error().message;
  std::ranges::sort(*paths);
  EXPECT_EQ(*paths, (std::vector<std::string>{beach, clip}));
  EXPECT_TRUE(runMainLoopUntil([] { return shownDialog() == nullptr; }));
}

TEST_F(FileDialogTest, CancelGivesNoPaths) {
  auto answer = openFromWorker();
  GtkFileChooserDialog* shown = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] { return (shown = shownDialog()) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(runMainLoopUntil([&] { return ready(answer); }));
  const auto paths = answer.get();
  ASSERT_TRUE(paths);
  EXPECT_TRUE(paths->empty());
}

// The window closing while the dialog is up: the waiting caller gets an
// answer (nothing chosen) instead of waiting forever, and later calls fail.
TEST_F(FileDialogTest, ClosingTheWindowReleasesTheCaller) {
  auto answer = openFromWorker();
  ASSERT_TRUE(runMainLoopUntil([&] { return shownDialog() != nullptr; }));
  dialog_->close();
  ASSERT_TRUE(runMainLoopUntil([&] { return ready(answer); }));
  const auto paths = answer.get();
  ASSERT_TRUE(paths);
  EXPECT_TRUE(paths->empty());
  EXPECT_TRUE(runMainLoopUntil([] { return shownDialog() == nullptr; }));

  const auto later = openFromWorker().get();
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().message, "the window is closed");
}

}  // namespace
