#pragma once
// What both process runners make of a child's output: standard output cut
// into lines for a handler, and the tail of standard error kept for the
// error text. Private to src/system.
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "system/process.hpp"

namespace quorvel::system::output {

// Progress lines are short; a line longer than this is dropped rather than
// buffered without limit.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Cuts standard output into lines for the handler. Once the token has
// fired, no more lines are handed over, even those already read.
class LineSplitter {
 public:
  LineSplitter(const LineHandler& handler, const std::stop_token& stop) : handler_(handler), stop_(stop) {}

  void feed(std::string_view data) {
    while (!data.empty()) {
      auto newline = data.find('\n');
      if (!overlong_) {
        pending_.append(data.substr(0, newline));
        if (pending_.size() > kMaxLineBytes) {
          pending_.clear();
          overlong_ = true;
        }
      }
      if (newline == std::string_view::npos) return;
      if (!overlong_) deliver();
      pending_.clear();
      overlong_ = false;
      data.remove_prefix(newline + 1);
    }
  }

  // The last line may lack its line break.
  void finish() {
    if (!pending_.empty() && !overlong_) deliver();
    pending_.clear();
  }

 private:
  void deliver() {
    if (stop_.stop_requested()) return;
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    handler_(pending_);
  }

  const LineHandler& handler_;
  const std::stop_token& stop_;
  std::string pending_;
  bool overlong_ = false;
};

// Keeps the last `limit` bytes of what is appended, in amortised linear time.
class Tail {
 public:
  explicit Tail(std::size_t limit) : limit_(limit) {}
  void append(std::string_view data) {
    if (limit_ == 0) return;
    if (data.size() >= limit_) {
      text_.assign(data.substr(data.size() - limit_));
      return;
    }
    text_.append(data);
    if (text_.size() > 2 * limit_) text_.erase(0, text_.size() - limit_);
  }
  std::string take() {
    if (text_.size() > limit_) text_.erase(0, text_.size() - limit_);
    return std::move(text_);
  }

 private:
  std::size_t limit_;
  std::string text_;
};

}  // namespace quorvel::system::output
