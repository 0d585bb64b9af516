// The publisher: a background thread that takes the posts that have come due
// and "publishes" them, marking each published (with its time and address)
// or failed (with the reason), and tells the author with a notification.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quorvel::service {

struct Service;

class Publisher {
 public:
  explicit Publisher(Service& svc) : svc_(svc) {}
  ~Publisher() { stop(); }

  void start();
  void stop();
  void wake();  // look now instead of at the next interval

  // One round over the posts due at `now`; gives how many it settled.
  int publishDue(int64_t now);

 private:
  void run();

  Service& svc_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool woken_ = false;
};

}  // namespace quorvel::service
