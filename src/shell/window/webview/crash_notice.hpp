#pragma once
// When the web process ends unexpectedly (a crash, or the system took its
// memory) the web view would stay blank. A notice covers it instead, says
// what happened and offers "Reload", which loads the page afresh. The notice
// is drawn by GTK, not by the page, so it shows even while no web process
// runs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quorvel::shell {

// Puts `view` into an overlay that holds the notice, hidden until the view's
// web process ends other than at the program's own request; "Reload" hides
// it again and loads `startURL`. Returns the widget to add to the window in
// place of the view.
GtkWidget* withCrashNotice(WebKitWebView* view, std::string startURL);

}  // namespace quorvel::shell
