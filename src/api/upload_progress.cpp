/*
 * Clamps incoming byte counts and hands rising, spaced-out ones to the callback until the total is
 * reported; after that both methods do nothing.
 */
#include "api/upload_progress.hpp"

#include <algorithm>
#include <utility>

namespace quorvel::api {

ByteProgressThrottle::ByteProgressThrottle(std::uint64_t total, ByteProgress report,
                                           std::chrono::milliseconds interval)
    : total_(total), report_(std::move(report)), interval_(interval), last_(Clock::now()) {}

void ByteProgressThrottle::update(std::uint64_t sent) {
  if (done_ || !report_) return;
  sent = std::min(sent, total_);
  if (sent == total_) {
    finish();
    return;
  }
  const auto now = Clock::now();
  // A skipped count is not kept: at 100 ms spacing, one arriving 40 ms after the last report is
  // superseded by a later call.
  if (sent <= reported_ || now - last_ < interval_) return;
  last_ = now;
  reported_ = sent;
  report_(sent, total_);
}

void ByteProgressThrottle::finish() {
  if (done_ || !report_) return;
  done_ = true;
  reported_ = total_;
  report_(total_, total_);
}

}  // namespace quorvel::api
