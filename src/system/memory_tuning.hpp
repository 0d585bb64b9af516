#pragma once
// How the C library's allocator suits this program's work; called once at
// the start of main.
namespace quorvel::system {

void tuneMemory();

}  // namespace quorvel::system
