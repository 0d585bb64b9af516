#pragma once
// Keeps the web view at home: navigations away from the app's origin are
// refused, links that ask for a new window and window.open() go to the
// system browser (web addresses only), permission requests are denied and
// the context menu keeps only what edits and copies text.
#include <webkit2/webkit2.h>

namespace quorvel::shell {

void guardWebView(WebKitWebView* view);

}  // namespace quorvel::shell
