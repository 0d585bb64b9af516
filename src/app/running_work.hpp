#pragma once
// Counts the work that closing the program would cut short (uploads and
// video compressions), so that the window can ask before it closes.
#include <atomic>

namespace quorvel::app {

class RunningWork {
 public:
  // Counts one piece of work for as long as it lives.
  class Guard {
   public:
    explicit Guard(RunningWork& work) : work_(&work) { work_->count_.fetch_add(1); }
    Guard(Guard&& other) noexcept : work_(other.work_) { other.work_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (work_ != nullptr) work_->count_.fetch_sub(1);
    }

   private:
    RunningWork* work_;
  };

  [[nodiscard]] Guard begin() { return Guard(*this); }
  int count() const { return count_.load(); }

 private:
  std::atomic<int> count_{0};
};

}  // namespace quorvel::app
