#pragma once
// The envelope every operation's result travels in: {success, data, error,
// code}, written by the record rules from the table below. An envelope
// handed to toJson has its data moved, not copied: a month of posts is half
// a megabyte.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/record.hpp"

namespace quorvel::app {

struct APIResult {
  bool Success = false;
  std::optional<Json> Data;  // absent: not written; a JSON null is written
  std::string Error;
  std::int64_t Code = 0;
  static constexpr auto fields() {
    return std::tuple{field("success", &APIResult::Success), field("data", &APIResult::Data, omitEmpty),
                      field("error", &APIResult::Error, omitEmpty), field("code", &APIResult::Code, omitEmpty)};
  }
};

APIResult succeed();
template <class T>
APIResult succeed(T&& value) {
  APIResult result;
  result.Success = true;
  result.Data = toJson(std::forward<T>(value));
  return result;
}
APIResult failure(const quorvel::Error& error);
APIResult failure(std::string text);
// The usual shape: an error becomes a failure, a value the `data` (moved
// there when the result was handed over).
template <class T>
APIResult envelope(Result<T> result) {
  if (!result) return failure(result.error());
  if constexpr (std::is_void_v<T>) return succeed();
  else return succeed(std::move(*result));
}

}  // namespace quorvel::app
