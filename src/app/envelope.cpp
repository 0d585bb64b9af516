/*
 * Builds the envelopes for results without data and for failures; an Error is reduced to its
 * message and takes the text path.
 */
#include "app/envelope.hpp"

namespace quorvel::app {

APIResult succeed() {
  APIResult result;
  result.Success = true;
  return result;
}

APIResult failure(const quorvel::Error& error) { return failure(error.message); }

APIResult failure(std::string text) {
  APIResult result;
  result.Error = std::move(text);
  return result;
}

}  // namespace quorvel::app
