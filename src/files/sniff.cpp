// The WHATWG MIME Sniffing rules for content of unknown type, with the
// scriptable types (HTML, XML, PDF) included, as a server sniffing a body it
// is about to serve applies them.
//
// The rules are one ordered table: the first signature that matches wins.
// Most entries are a byte pattern with a mask (a pattern byte matches when the
// content byte ANDed with the mask byte equals it); the MP4 check needs a
// small parser and sits in the table as a test function, as does the
// QuickTime check that follows it. QuickTime goes beyond the standard's
// table, which has no rule for it: without one a .mov file would be opaque
// bytes and be taken for a picture. Content that matches nothing is text when
// it holds no binary-data byte, and opaque bytes otherwise.
#include "files/sniff.hpp"

#include <algorithm>
#include <array>

namespace quorvel::files {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view textType = "text/plain; charset=utf-8";
constexpr std::string_view opaqueType = "application/octet-stream";

// Where a pattern may begin.
enum class Start {
  atFirstByte,
  afterWhiteSpace,  // leading TAB, LF, FF, CR and SPACE are skipped first
};

struct Signature {
  std::string_view pattern{};
  std::string_view mask{};  // empty: every byte must be equal
  std::string_view type{};
  Start start = Start::atFirstByte;
  bool ignoreCase = false;     // ASCII letters compare with mask 0xDF
  bool tagTerminated = false;  // a SPACE or ">" must follow the pattern
  bool (*test)(Bytes) = nullptr;  // replaces the pattern when set
};

bool isWhiteSpace(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' '; }
bool isTagTerminating(std::uint8_t b) { return b == ' ' || b == '>'; }
bool isBinaryData(std::uint8_t b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::uint32_t bigEndian32(Bytes b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
}

bool equalAt(Bytes data, std::size_t at, std::string_view text) {
  return at + text.size() <= data.size() &&
         std::equal(text.begin(), text.end(), data.begin() + at,
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// An ISO base media file ("ftyp" box first) with an "mp4" brand, the major
// brand or any compatible one; the minor version is not a brand.
bool isMP4(Bytes data) {
  if (data.size() < 12) return false;
  const std::size_t boxSize = bigEndian32(data);
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (!equalAt(data, 4, "ftyp")) return false;
  for (std::size_t at = 8; at + 3 <= boxSize; at += 4) {
    if (at == 12) continue;
    if (equalAt(data, at, "mp4")) return true;
  }
  return false;
}

// A QuickTime movie: an "ftyp" box whose major brand, or one of whose
// compatible brands, is "qt  ". Files that also carry an mp4 brand are taken
// by the MP4 rule first, which comes earlier in the table.
bool isQuickTime(Bytes data) {
  if (data.size() < 12) return false;
  const std::size_t boxSize = bigEndian32(data);
  if (boxSize < 12 || data.size() < boxSize || boxSize % 4 != 0) return false;
  if (!equalAt(data, 4, "ftyp")) return false;
  for (std::size_t at = 8; at + 4 <= boxSize; at += 4) {
    if (at == 12) continue;
    if (equalAt(data, at, "qt  ")) return true;
  }
  return false;
}

constexpr std::string_view htmlType = "text/html; charset=utf-8";

// Upper-case patterns with `ignoreCase` stand for the standard's masks with
// 0xDF on every letter.
constexpr Signature html(std::string_view tag) {
  return {.pattern = tag, .type = htmlType, .start = Start::afterWhiteSpace, .ignoreCase = true, .tagTerminated = true};
}

using namespace std::string_view_literals;

constexpr std::array signatures{
    // Scriptable types.
    html("<!DOCTYPE HTML"), html("<HTML"), html("<HEAD"), html("<SCRIPT"), html("<IFRAME"), html("<H1"),
    html("<DIV"), html("<FONT"), html("<TABLE"), html("<A"), html("<STYLE"), html("<TITLE"), html("<B"),
    html("<BODY"), html("<BR"), html("<P"), html("<!--"),
    Signature{.pattern = "<?xml", .type = "text/xml; charset=utf-8", .start = Start::afterWhiteSpace},
    Signature{.pattern = "%PDF-", .type = "application/pdf"},
    // PostScript and the byte order marks of text.
    Signature{.pattern = "%!PS-Adobe-", .type = "application/postscript"},
    Signature{.pattern = "\xFE\xFF\x00\x00"sv, .mask = "\xFF\xFF\x00\x00"sv, .type = "text/plain; charset=utf-16be"},
    Signature{.pattern = "\xFF\xFE\x00\x00"sv, .mask = "\xFF\xFF\x00\x00"sv, .type = "text/plain; charset=utf-16le"},
    Signature{.pattern = "\xEF\xBB\xBF\x00"sv, .mask = "\xFF\xFF\xFF\x00"sv, .type = "text/plain; charset=utf-8"},
    // Images.
    Signature{.pattern = "\x00\x00\x01\x00"sv, .type = "image/x-icon"},
    Signature{.pattern = "\x00\x00\x02\x00"sv, .type = "image/x-icon"},
    Signature{.pattern = "BM", .type = "image/bmp"},
    Signature{.pattern = "GIF87a", .type = "image/gif"},
    Signature{.pattern = "GIF89a", .type = "image/gif"},
    Signature{.pattern = "RIFF\x00\x00\x00\x00WEBPVP"sv,
              .mask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
              .type = "image/webp"},
    Signature{.pattern = "\x89PNG\x0D\x0A\x1A\x0A", .type = "image/png"},
    Signature{.pattern = "\xFF\xD8\xFF", .type = "image/jpeg"},
    // Audio and video.
    Signature{.pattern = "FORM\x00\x00\x00\x00" "AIFF"sv,
              .mask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
              .type = "audio/aiff"},
    Signature{.pattern = "ID3", .type = "audio/mpeg"},
    Signature{.pattern = "OggS\x00"sv, .type = "application/ogg"},
    Signature{.pattern = "MThd\x00\x00\x00\x06"sv, .type = "audio/midi"},
    Signature{.pattern = "RIFF\x00\x00\x00\x00" "AVI "sv,
              .mask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
              .type = "video/avi"},
    Signature{.pattern = "RIFF\x00\x00\x00\x00WAVE"sv,
              .mask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
              .type = "audio/wave"},
    Signature{.type = "video/mp4", .test = isMP4},
    Signature{.type = "video/quicktime", .test = isQuickTime},
    // The EBML header, which WebM and Matroska files begin with.
    Signature{.pattern = "\x1A\x45\xDF\xA3", .type = "video/webm"},
    // Archives.
    Signature{.pattern = "\x1F\x8B\x08", .type = "application/x-gzip"},
    Signature{.pattern = "PK\x03\x04", .type = "application/zip"},
    Signature{.pattern = "Rar!\x1A\x07\x00"sv, .type = "application/x-rar-compressed"},
    Signature{.pattern = "Rar!\x1A\x07\x01\x00"sv, .type = "application/x-rar-compressed"},
};

bool matches(const Signature& sig, Bytes data) {
  if (sig.test) return sig.test(data);
  std::size_t at = 0;
  if (sig.start == Start::afterWhiteSpace) {
    while (at < data.size() && isWhiteSpace(data[at])) ++at;
  }
  const std::size_t needed = sig.pattern.size() + (sig.tagTerminated ? 1 : 0);
  if (data.size() - at < needed) return false;
  for (std::size_t i = 0; i < sig.pattern.size(); ++i) {
    const char p = sig.pattern[i];
    std::uint8_t mask = 0xFF;
    if (!sig.mask.empty()) mask = static_cast<std::uint8_t>(sig.mask[i]);
    else if (sig.ignoreCase && isLetter(p)) mask = 0xDF;
    if ((data[at + i] & mask) != static_cast<std::uint8_t>(p)) return false;
  }
  return !sig.tagTerminated || isTagTerminating(data[at + sig.pattern.size()]);
}

}  // namespace

std::string_view detectContentType(Bytes data) {
  data = data.first(std::min(data.size(), sniffLength));
  for (const auto& sig : signatures) {
    if (matches(sig, data)) return sig.type;
  }
  return std::none_of(data.begin(), data.end(), isBinaryData) ? textType : opaqueType;
}

}  // namespace quorvel::files
