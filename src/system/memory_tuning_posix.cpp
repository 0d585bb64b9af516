#include <malloc.h>

#include "system/memory_tuning.hpp"

namespace quorvel::system {

// Each page call is answered on a thread of the bridge's pool. By default
// glibc gives every such thread an arena of its own, hands each arena's freed
// top back to the system after every answer and maps each buffer of more than
// 128 KiB anew: a month of a thousand posts (half a megabyte, parsed and
// written out again) spent about half its time in page faults and in malloc.
// Two arenas serve two cores; each keeps up to 32 MiB of freed memory for the
// next answer, and buffers below 32 MiB stay on the heap.
void tuneMemory() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace quorvel::system
