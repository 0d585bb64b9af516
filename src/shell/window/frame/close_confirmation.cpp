/*
 * Holds back the closing of a window while work runs and asks the user first. The first
 * delete-event is stopped and opens a dialog; accepting it sets the confirmed flag and closes the
 * window again, and this time the delete-event passes. The state hangs on the window as object
 * data and is freed with it, while the signal handlers share it by bare pointer.
 */
#include "shell/window/frame/close_confirmation.hpp"

#include <memory>

namespace quorvel::shell {
namespace {

constexpr char kDataKey[] = "quorvel-close-confirmation";

struct Confirmation {
  std::function<int()> runningWork;
  GtkWidget* dialog = nullptr;  // while the question is open
  bool confirmed = false;       // the user chose to quit, or nobody is asked
};

void onAnswer(GtkDialog* dialog, gint response, gpointer data) {
  auto& c = *static_cast<Confirmation*>(data);
  // Read before the dialog is destroyed, as the dialog is what knows its parent.
  auto* window = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  c.dialog = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Escape or the dialog's own close button also ends here, with a response other than ACCEPT, and
  // counts as Cancel.
  if (response != GTK_RESPONSE_ACCEPT || window == nullptr) return;
  // Set before the close, whose delete-event comes back to onDelete and would open the question
  // again.
  c.confirmed = true;
  gtk_window_close(window);
}

GtkWidget* ask(GtkWindow* window, Confirmation& c) {
  const auto flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(window, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kQuitQuestion);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "Files still being uploaded or compressed will not be finished.");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  GtkWidget* quit = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Quit", GTK_RESPONSE_ACCEPT);
  gtk_style_context_add_class(gtk_widget_get_style_context(quit), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
  // Enter keeps the work: quitting is the choice that loses something.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(dialog), "Quorvel");
  g_signal_connect(dialog, "response", G_CALLBACK(onAnswer), &c);
  gtk_widget_show_all(dialog);
  return dialog;
}

gboolean onDelete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& c = *static_cast<Confirmation*>(data);
  if (c.confirmed || !c.runningWork || c.runningWork() <= 0) return FALSE;
  // Closing again while the question is open brings it forward instead of opening a second one.
  if (c.dialog != nullptr) gtk_window_present(GTK_WINDOW(c.dialog));
  else c.dialog = ask(GTK_WINDOW(widget), c);
  return TRUE;  // the window stays until the user has answered
}

}  // namespace

void askBeforeClosingOnWork(GtkWindow* window, std::function<int()> runningWork) {
  auto* c = new Confirmation{.runningWork = std::move(runningWork)};
  // Call once for a window: setting the key again frees the state that the first handler still
  // points to.
  g_object_set_data_full(G_OBJECT(window), kDataKey, c, [](gpointer data) { delete static_cast<Confirmation*>(data); });
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), c);
}

void closeWithoutAsking(GtkWindow* window) {
  if (auto* c = static_cast<Confirmation*>(g_object_get_data(G_OBJECT(window), kDataKey))) {
    c->confirmed = true;
    if (c->dialog != nullptr) {
      GtkWidget* dialog = c->dialog;
      c->dialog = nullptr;
      gtk_widget_destroy(dialog);
    }
  }
  gtk_window_close(window);
}

}  // namespace quorvel::shell
