// Content sniffing. Only the first bytes may count: the answer for a longer
// input is the answer for its leading sniffLength bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/sniff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::files;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto type = detectContentType(bytes);
  if (type.empty()) std::abort();
  if (detectContentType(bytes.first(std::min(size, sniffLength))) != type) std::abort();
  return 0;
}
