#pragma once
// The system's cryptographic random source, one implementation per system
// (secret_posix.cpp, secret_windows.cpp). Private to src/system.
#include <span>

#include "common/error.hpp"

namespace quorvel::system {

// Fills `bytes`; fails when the source cannot.
Result<void> fillRandom(std::span<unsigned char> bytes);

}  // namespace quorvel::system
