// Small PNG pictures made in code for the demo data, and reading a PNG's
// size when ffprobe is not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::service {

struct Rgb {
  uint8_t r, g, b;
};

// "#RRGGBB" → colour; grey for anything else.
Rgb parseColor(std::string_view hex);

// A PNG of the given size: a diagonal blend from `from` to `to` with light
// stripes and a light disc placed by `variant`, so that different demo
// pictures are told apart at a glance.
std::string makePng(int width, int height, Rgb from, Rgb to, int variant);

std::optional<std::pair<int, int>> pngSize(std::string_view bytes);

}  // namespace quorvel::service
