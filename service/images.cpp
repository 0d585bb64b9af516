/*
 * Draws a small RGB picture in memory, encodes it as a PNG, and reads the size back out of PNG
 * bytes. makePng computes each pixel, deflates the scanlines with zlib and frames the result as
 * three chunks through chunk and put32. parseColor supplies colours from hex text. No state is
 * kept between calls, so the same arguments give the same pixels.
 */
#include "images.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel::service {

namespace {

void put32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// The length field counts the data alone, while the checksum covers type and data; hence start is
// taken after the length is written and 4 is added to the size.
void chunk(std::string& out, const char type[4], const std::string& data) {
  put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), uInt(data.size() + 4));
  put32(out, uint32_t(crc));
}

uint8_t mix(uint8_t a, uint8_t b, double t) { return uint8_t(std::lround(a + (b - a) * t)); }

}  // namespace

Rgb parseColor(std::string_view hex) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() != 7 || hex[0] != '#') return {107, 114, 128};
  uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = value(hex[size_t(1 + 2 * i)]), lo = value(hex[size_t(2 + 2 * i)]);
    if (hi < 0 || lo < 0) return {107, 114, 128};
    channels[i] = uint8_t(hi * 16 + lo);
  }
  return {channels[0], channels[1], channels[2]};
}

std::string makePng(int width, int height, Rgb from, Rgb to, int variant) {
  // Raw scanlines: a filter byte (0) then RGB triples.
  std::string raw;
  raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
  const double bandAngle = 0.3 + 0.4 * (variant % 5);
  // Stripes and a disc scale with the picture, so a large one looks like a
  // small one enlarged rather than like a pattern of pinstripes.
  const double scale = std::min(width, height) / 96.0;
  // For variants from 0 up, the remainders by 11 and 7 scatter neighbouring variants, yet keep the
  // centre between a quarter and three quarters of each side. Variant 3 gives 111 % 11 = 1, so
  // discX is 0.30 of the width.
  const double discX = width * (0.25 + 0.5 * ((variant * 37) % 11) / 10.0);
  const double discY = height * (0.25 + 0.5 * ((variant * 53) % 7) / 6.0);
  const double radius = std::min(width, height) * (0.16 + 0.02 * (variant % 4));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const double t = (double(x) / width + double(y) / height) / 2.0;
      const double band = std::sin((x * std::cos(bandAngle) + y * std::sin(bandAngle)) / (9.0 * scale));
      // The disc's edge is blended over a pixel and a half, so it stays smooth.
      const double inside = std::clamp((radius - std::hypot(x - discX, y - discY)) / 1.5, 0.0, 1.0);
      const double light = std::max(band > 0.6 ? 0.25 : 0.0, 0.55 * inside);
      raw.push_back(char(mix(mix(from.r, to.r, t), 255, light)));
      raw.push_back(char(mix(mix(from.g, to.g, t), 255, light)));
      raw.push_back(char(mix(mix(from.b, to.b, t), 255, light)));
    }
  }
  // compress2 reads packedSize as the room available and overwrites it with the length used, so
  // the buffer starts at the worst case and is cut down afterwards.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK)
    throw std::runtime_error("zlib compress failed");
  packed.resize(packedSize);

  std::string header;
  put32(header, uint32_t(width));
  put32(header, uint32_t(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace

  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

std::optional<std::pair<int, int>> pngSize(std::string_view bytes) {
  // 24 bytes reach the end of the height: 8 of signature, 4 of length, 4 of type, then the width
  // at 16 and the height at 20.
  if (bytes.size() < 24 || bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
      bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  auto read32 = [&](size_t at) {
    return int((uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3])));
  };
  const int w = read32(16), h = read32(20);
  // A field with its top bit set turns negative as an int and is refused here along with zero.
  if (w <= 0 || h <= 0) return std::nullopt;
  return std::pair{w, h};
}

}  // namespace quorvel::service
