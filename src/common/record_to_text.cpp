#include "common/record_to_text.hpp"

#include <algorithm>

namespace quorvel::record::text {

void appendString(std::string& out, std::string_view text) {
  // Most texts are plain printable ASCII and go out as they are; anything
  // else (escapes, other scripts, bytes that are not UTF-8) is left to the
  // document's own writer, so both write exactly the same text.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (!plain) {
    out += dumpLenient(Json(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

}  // namespace quorvel::record::text
