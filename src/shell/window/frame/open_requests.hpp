#pragma once
// What the program is asked to open: a quorvel: link or a file, given on the
// command line of this start or of a later one (which hands it to the running
// window and ends). Each goes to the page as the event "app:open" with one
// item,
//
//   {"uri": "quorvel://calendar/2026-12-16"}
//   {"uri": "file:///home/ana/clip.mp4", "path": "/home/ana/clip.mp4"}
//
// `path` is there for local files only. Requests that come before the page
// has loaded wait for it.
#include <gio/gio.h>

#include <functional>
#include <vector>

#include "common/json.hpp"

namespace quorvel::shell {

// The event's item for one requested file or link.
Json openRequestItem(GFile* file);

// Main thread only.
class OpenRequests {
 public:
  using Emit = std::function<void(const Json& item)>;
  explicit OpenRequests(Emit emit) : emit_(std::move(emit)) {}

  void add(GFile* file);
  // The page has loaded: what waited goes now, later requests at once.
  void pageLoaded();

 private:
  Emit emit_;
  bool loaded_ = false;
  std::vector<Json> waiting_;
};

}  // namespace quorvel::shell
