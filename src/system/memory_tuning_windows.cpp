#include "system/memory_tuning.hpp"

namespace quorvel::system {

// The Windows heap already keeps freed memory for reuse and serves threads
// without arenas of their own; nothing to tune.
void tuneMemory() {}

}  // namespace quorvel::system
