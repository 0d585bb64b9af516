#pragma once
// What the program is asked to open on Windows: the files and quorvel: links
// of this start's command line, and of later starts, which hand theirs to the
// running one (single_instance.hpp). Each goes to the page as the event
// "app:open" with one item,
//
//   {"uri": "quorvel://calendar/2026-12-16"}
//   {"uri": "file:///C:/Users/Ana/clip%201.mp4", "path": "C:\\Users\\Ana\\clip 1.mp4"}
//
// the same items as the Linux window's.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/events.hpp"
#include "common/json.hpp"

namespace quorvel::shell {

// A link (anything with a scheme of two or more letters, so that "C:" stays a
// drive) as given; otherwise a file, made absolute against the working folder.
std::string absoluteOpenArgument(std::string_view arg);

// The event's item for one argument.
Json openRequestItem(std::string_view arg);

// Sends each request to the page once the page listens for events: the App's
// events go to the page's event stream only while it is connected, and the
// first start's own requests come before the page has even loaded.
class PageOpenRequests {
 public:
  explicit PageOpenRequests(app::EventHub& events);
  PageOpenRequests(const PageOpenRequests&) = delete;
  PageOpenRequests& operator=(const PageOpenRequests&) = delete;

  void add(const std::vector<std::string>& args);

 private:
  void deliver(std::stop_token stop);

  app::EventHub& events_;
  std::mutex mu_;
  std::condition_variable_any ready_;
  std::deque<Json> waiting_;
  std::jthread thread_;  // last: stops and is joined first, dropping what the page never took
};

}  // namespace quorvel::shell
