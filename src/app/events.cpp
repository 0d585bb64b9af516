/*
 * Keeps listeners under rising ids and hands each event to them in that order, on the thread that
 * emits it.
 */
#include "app/events.hpp"

#include <vector>

namespace quorvel::app {

std::uint64_t EventHub::attach(Listener listener) {
  std::lock_guard lock(mu_);
  const auto id = next_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void EventHub::detach(std::uint64_t id) {
  std::lock_guard lock(mu_);
  listeners_.erase(id);
}

bool EventHub::listened() {
  std::lock_guard lock(mu_);
  return !listeners_.empty();
}

void EventHub::emit(std::string_view name, Json items) {
  // Listeners run outside the lock: one may take time or attach another.
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mu_);
    // These are copies, so a listener detached after this point can still receive this one event.
    for (const auto& [id, listener] : listeners_) targets.push_back(listener);
  }
  for (const auto& listener : targets) listener(name, items);
}

}  // namespace quorvel::app
