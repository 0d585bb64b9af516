#pragma once
// Windows: the security a folder or file gets when only the user running the
// program may use it (the counterpart of mode 0700 and 0600): a protected
// access list that grants the current user full control and inherits nothing
// from the folder above.
#include <memory>

#include "common/error.hpp"

struct _SECURITY_ATTRIBUTES;

namespace quorvel::system {

class PrivateSecurity {
 public:
  static Result<PrivateSecurity> forCurrentUser();
  // For CreateDirectoryW and CreateFileW; valid while this object lives.
  _SECURITY_ATTRIBUTES* attributes() const;

 private:
  struct State;
  explicit PrivateSecurity(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace quorvel::system
