#pragma once
// Named events from the program to the page. Each transport (the window, the
// browser-mode bridge) attaches a listener; an event goes to every listener.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace quorvel::app {

class EventHub {
 public:
  // `items` is a JSON array: the event's data items, possibly none.
  using Listener = std::function<void(std::string_view name, const Json& items)>;

  std::uint64_t attach(Listener listener);
  void detach(std::uint64_t id);

  void emit(std::string_view name, Json items = Json::array());

  // Whether any transport listens now; an event emitted while none does
  // reaches no page.
  bool listened();

 private:
  std::mutex mu_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace quorvel::app
