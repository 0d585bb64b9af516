#pragma once
// The envelope every operation's result travels in: {success, data, error,
// code}, written by the record rules from the table below. A pass-through
// operation keeps the service's records in it until the reply is written, so
// a month of posts (half a megabyte) goes from records to the reply's text
// with no document in between; the App's own results carry JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/record.hpp"

namespace quorvel::app {

template <class T>
struct Envelope {
  bool Success = false;
  std::optional<T> Data;  // absent: not written; present, it is written even when null or empty
  std::string Error;
  std::int64_t Code = 0;
  static constexpr auto fields() {
    return std::tuple{field("success", &Envelope::Success), field("data", &Envelope::Data, omitAbsent),
                      field("error", &Envelope::Error, omitEmpty), field("code", &Envelope::Code, omitEmpty)};
  }

  Envelope() = default;
  // Any envelope becomes one of JSON data, its data written by the record
  // rules (moved from, as it is handed over).
  template <class U>
    requires(std::is_same_v<T, Json> && !std::is_same_v<U, Json>)
  Envelope(Envelope<U>&& other) : Success(other.Success), Error(std::move(other.Error)), Code(other.Code) {
    if (other.Data) Data = toJson(std::move(*other.Data));
  }
};

using APIResult = Envelope<Json>;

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
// The usual shape: an error becomes a failure, a value the `data`, kept as
// it is until the envelope is written.
template <class T>
auto envelope(Result<T> result) {
  if constexpr (std::is_void_v<T>) {
    return result ? succeed() : failure(result.error());
  } else {
    Envelope<T> out;
    if (!result) {
      out.Error = std::move(result.error().message);
      return out;
    }
    out.Success = true;
    out.Data = std::move(*result);
    return out;
  }
}

}  // namespace quorvel::app
