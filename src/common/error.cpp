/*
 * Turns errno values into the program's error messages, with systemError putting its context
 * before the text from systemReason.
 */
#include "common/error.hpp"

#include <system_error>

namespace quorvel {

std::string systemReason(int err) {
  std::string text = std::generic_category().message(err);
  // Lowers just the first letter: "Permission denied" becomes "permission denied".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

Error systemError(std::string_view context, int err) {
  std::string text(context);
  text += ": ";
  text += systemReason(err);
  return Error{std::move(text)};
}

}  // namespace quorvel
