// The real window, run in this process on a display of its own: closing it
// while an upload runs asks "Quit and cancel the upload?"; Cancel keeps the
// window, Quit closes it and ends the run.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "shell/window/frame/close_confirmation.hpp"
#include "shell/window/window.hpp"
#include "support/temp_dir.hpp"
#include "shell/window/display/own_display.hpp"
#include "shell/window/display/processes.hpp"

namespace {

using namespace quorvel::testing;
namespace shell = quorvel::shell;
namespace app = quorvel::app;

class CloseConfirmation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(display_.start());
    ::setenv("XDG_CONFIG_HOME", tmp_.file("config").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
  }

  // Runs the window; `steps` run one after another from its main loop, each
  // once the one before has returned true. `done`: how many of them did.
  quorvel::Result<void> run(std::vector<std::function<bool()>> steps, std::size_t& done) {
    struct Script {
      std::vector<std::function<bool()>> steps;
      std::size_t next = 0;
    } script{std::move(steps)};
    const guint tick = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          auto& s = *static_cast<Script*>(data);
          if (s.next < s.steps.size() && s.steps[s.next]()) ++s.next;
          return G_SOURCE_CONTINUE;
        },
        &script);
    std::stop_source stop;
    auto ran = shell::RunWindow(application, operations, stop);
    g_source_remove(tick);
    done = script.next;
    return ran;
  }

  TempDir tmp_;
  OwnDisplay display_;
  app::App application{{.baseURL = "http://127.0.0.1:9/api/v1", .homeDir = tmp_.path()}};
  app::OperationTable operations = app::makeOperationTable(application);
};

// The program's window and the question, as a user sees them.
GtkWindow* programWindow() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && g_strcmp0(gtk_window_get_title(w), "Quorvel") == 0 &&
        !GTK_IS_DIALOG(w))
      found = w;
  }
  g_list_free(all);
  return found;
}

GtkDialog* question() {
  GtkDialog* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    gchar* text = nullptr;
    g_object_get(l->data, "text", &text, nullptr);
    if (g_strcmp0(text, "Quit and cancel the upload?") == 0) found = GTK_DIALOG(l->data);
    g_free(text);
  }
  g_list_free(all);
  return found;
}

// Presses the dialog's button with this label, as a click would.
bool press(GtkDialog* dialog, const char* label) {
  for (const int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    if (button != nullptr && g_strcmp0(gtk_button_get_label(GTK_BUTTON(button)), label) == 0) {
      gtk_button_clicked(GTK_BUTTON(button));
      return true;
    }
  }
  return false;
}

TEST_F(CloseConfirmation, ClosingDuringAnUploadAsksFirst) {
  const auto upload = application.runningWork().begin();
  GtkWindow* window = nullptr;
  std::size_t done = 0;
  const auto ran = run({
      [&] { return (window = programWindow()) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)); },
      [&] {
        gtk_window_close(window);  // as the title bar's close button does
        return true;
      },
      [&] { return question() != nullptr; },
      [&] {
        EXPECT_EQ(programWindow(), window) << "the window closed without asking";
        return press(question(), "_Cancel");
      },
      [&] {
        EXPECT_EQ(question(), nullptr);
        EXPECT_EQ(programWindow(), window) << "Cancel closed the window";
        gtk_window_close(window);
        return true;
      },
      [&] { return question() != nullptr && press(question(), "_Quit"); },
  }, done);
  EXPECT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(done, 6u) << "the window closed before the last step";
}

}  // namespace
