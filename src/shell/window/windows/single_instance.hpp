#pragma once
// One running program per user session. The first start holds a named mutex
// and serves a named pipe; a later start finds the mutex taken, hands its
// files and links to the running one through the pipe and ends.
//
// The pipe carries one message per connection: a UTF-8 JSON array of
// strings, at most kMaxHandOverBytes. Anything else is ignored. Its name
// holds the user's SID, and a pipe made with the default security takes
// writers of the same user only; remote clients are refused.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quorvel::shell {

inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;

class InstanceLock {
 public:
  // Makes or opens the mutex "Local\<name>"; `first()` says whether this is
  // the first instance.
  static Result<InstanceLock> take(std::string_view name);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

  bool first() const { return first_; }

 private:
  InstanceLock(void* mutex, bool first) : mutex_(mutex), first_(first) {}
  void* mutex_;
  bool first_;
};

// \\.\pipe\<name>-<the user's SID>
Result<std::string> instancePipeName(std::string_view name);

// Sends `open` (absolute paths and links) to the instance serving `pipeName`,
// waiting a few seconds for it to begin serving.
Result<void> handOver(const std::string& pipeName, const std::vector<std::string>& open);

// Serves the pipe on a thread of its own and hands each message's strings to
// `receive` there, until destroyed.
class HandOverServer {
 public:
  using Receive = std::function<void(std::vector<std::string> open)>;
  // Fails when the pipe cannot be made, also when someone else made it first.
  static Result<std::unique_ptr<HandOverServer>> start(const std::string& pipeName, Receive receive);
  ~HandOverServer();

 private:
  struct Impl;
  explicit HandOverServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::shell
