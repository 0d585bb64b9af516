#pragma once
// Content sniffing by the WHATWG MIME Sniffing standard's rules for a
// resource whose type is unknown, scriptable types included, as an HTTP
// server applies them to a body it serves, plus QuickTime movies
// ("video/quicktime"), which the standard's table leaves out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel::files {

// At most this many leading bytes are looked at.
inline constexpr std::size_t sniffLength = 512;

// The MIME type of content that begins with `data`: a match of the signature
// table, else "text/plain; charset=utf-8" when no binary-data byte occurs,
// else "application/octet-stream".
std::string_view detectContentType(std::span<const std::uint8_t> data);

}  // namespace quorvel::files
