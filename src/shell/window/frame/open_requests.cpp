/*
 * Turns files and links into event items and holds them back until the page has loaded.
 */
#include "shell/window/frame/open_requests.hpp"

#include <string>

namespace quorvel::shell {

Json openRequestItem(GFile* file) {
  g_autofree gchar* uri = g_file_get_uri(file);
  Json item = {{"uri", uri != nullptr ? uri : ""}};
  if (g_file_is_native(file)) {
    g_autofree gchar* path = g_file_get_path(file);
    if (path != nullptr) item["path"] = path;
  }
  return item;
}

void OpenRequests::add(GFile* file) {
  Json item = openRequestItem(file);
  if (loaded_) emit_(item);
  else waiting_.push_back(std::move(item));
}

void OpenRequests::pageLoaded() {
  loaded_ = true;
  // Taken out before the loop, so a request added during an emit cannot disturb it; a later load
  // finds nothing to repeat.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (const auto& item : waiting) emit_(item);
}

}  // namespace quorvel::shell
