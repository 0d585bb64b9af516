#include "common/json_input.hpp"

namespace quorvel {

namespace {

// Counts brackets outside strings without building anything. Text that is
// not JSON at all may pass; the parser refuses it next.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
  if (nestsDeeperThan(text, kMaxJsonDepth))
    return fail(std::string(kJsonTooDeep));
  if (text.find('\0') != std::string_view::npos) return fail(std::string(kJsonNulByte));
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace quorvel
