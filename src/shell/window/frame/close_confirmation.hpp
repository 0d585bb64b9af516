#pragma once
// Closing the window while an upload or a video compression runs would cut
// it short, so the window asks first: "Quit and cancel the upload?". Quit
// goes on closing (the running work is then stopped with the program);
// Cancel keeps the window and the work.
#include <gtk/gtk.h>

#include <functional>

namespace quorvel::shell {

inline constexpr char kQuitQuestion[] = "Quit and cancel the upload?";

// `runningWork` tells how much such work runs now; asked on the main thread.
void askBeforeClosingOnWork(GtkWindow* window, std::function<int()> runningWork);

// Closes `window` without asking: a stop asked for from outside (SIGTERM, a
// session ending) is not the user's click and has nobody to answer.
void closeWithoutAsking(GtkWindow* window);

}  // namespace quorvel::shell
