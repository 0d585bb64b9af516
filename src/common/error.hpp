#pragma once
// Errors are values: a failing function returns std::unexpected(Error{...}).
// A lower layer's error is wrapped with a short lower-case context, a colon, a
// blank and the cause, so a message reads "failed to read token file: permission denied".
#include <expected>
#include <string>
#include <string_view>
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

// The system's text for an errno value, in the lower case the rest of the
// program's messages use: "no such file or directory".
std::string systemReason(int err);

// "<context>: <the system's reason>", e.g. "open /a/b.mp4: no such file or directory".
Error systemError(std::string_view context, int err);

}  // namespace quorvel
