#pragma once
// Secrets handed to a browser: the sign-in's state, the bridge's token.
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::system {

// 16 bytes from the cryptographic random source as 32 lower-case hex
// characters. Fails when the source cannot give them.
Result<std::string> randomToken();

// Byte for byte and case-sensitive, in time that does not depend on where the
// first difference is. An empty `expected` matches nothing.
bool sameSecret(std::string_view expected, std::string_view given);

}  // namespace quorvel::system
