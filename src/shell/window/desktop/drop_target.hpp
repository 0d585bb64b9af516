#pragma once
// Files dropped from the file manager onto the web view, as local paths.
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/window/desktop/drop_uri_list.hpp"

namespace quorvel::shell {

// Calls `onDrop` on the main thread for each drop that offered a URI list,
// after WebKit has handled the drop, for as long as the view lives. The
// page's own drag events are untouched.
void watchFileDrops(WebKitWebView* view, std::function<void(const DroppedFiles&)> onDrop);

}  // namespace quorvel::shell
