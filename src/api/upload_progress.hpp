#pragma once
// Byte progress of a storage PUT, thinned out for the page: the transfer
// reports far more often than a progress bar can move, and every report
// crosses to the page as an event.
#include <chrono>
#include <cstdint>
#include <functional>

namespace quorvel::api {

// Bytes sent so far and the file's size.
using ByteProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// Passes on a report when bytes have moved since the last one passed on and
// at least `interval` has gone by; the report that reaches `total` is always
// passed on, once. Reports never go backwards, also when a transfer rewinds
// to send again. Not thread-safe: one transfer, one thread.
class ByteProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  ByteProgressThrottle(std::uint64_t total, ByteProgress report, std::chrono::milliseconds interval = kInterval);

  void update(std::uint64_t sent);
  // The transfer has ended well: reports `total` unless that was done.
  void finish();

 private:
  std::uint64_t total_;
  ByteProgress report_;
  std::chrono::milliseconds interval_;
  Clock::time_point last_;
  std::uint64_t reported_ = 0;
  bool done_ = false;
};

}  // namespace quorvel::api
