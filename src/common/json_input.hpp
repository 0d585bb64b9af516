#pragma once
// JSON that comes from outside the program: a call from the page, an answer
// of the service, a file. Read it with parseJson, never with the parser
// directly.
#include <cstddef>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"

namespace quorvel {

// How deep such JSON may nest. Copying, comparing and writing a value recurse
// once per level, so text nested without bound could run a thread out of
// stack long after it was read; no record of the program or of the service
// comes near this depth.
inline constexpr std::size_t kMaxJsonDepth = 64;
// The cause parseJson gives for text that nests deeper.
inline constexpr std::string_view kJsonTooDeep = "JSON nested deeper than 64 levels";

// The cause for text holding a NUL byte. JSON has no place for one, and the
// parser would take it for the end of the text and pass over what follows.
inline constexpr std::string_view kJsonNulByte = "JSON text holds a NUL byte";

// Text that nests deeper than kMaxJsonDepth, or holds a NUL byte, is refused
// before anything is built; text that is not JSON fails with the parser's own
// message.
Result<Json> parseJson(std::string_view text);

}  // namespace quorvel
