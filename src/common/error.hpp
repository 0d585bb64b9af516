#pragma once
// Errors are values: a failing function returns std::unexpected(Error{...}).
// A lower layer's error is wrapped with a short lower-case context, a colon, a
// blank and the cause, so a message reads "failed to read response: EOF".
#include <expected>
#include <string>
#include <utility>

namespace quorvel {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// "context: cause"
inline std::unexpected<Error> wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.message;
  return std::unexpected(Error{std::move(text)});
}

}  // namespace quorvel
