#pragma once
// Records are declared once, as a table of fields, and read from and written
// to JSON by the one mechanism in this file:
//
//   struct Tier {
//     std::int64_t ID = 0;
//     std::string Name;
//     static constexpr auto fields() {
//       return std::tuple{field("id", &Tier::ID), field("name", &Tier::Name, omitEmpty)};
//     }
//   };
//
// Reading: a member no field names is ignored; a missing or null member leaves
// the field empty; integers are strict signed 64-bit (a fraction, an exponent
// or a value out of range fails the whole read); times are RFC 3339.
// Writing: fields in table order, missing lists and references as null, times
// with their own offset, `omitEmpty` fields left out when empty and
// `omitAbsent` ones (an optional value) when they hold nothing.
//
// Field types: std::string, std::int64_t, double, bool, Time, Json (any value),
// another record, std::optional<T> (a reference or an optional value: null
// when absent), List<T> and Map<T> (null when missing, unlike an empty one).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/time.hpp"

namespace quorvel {

template <class T>
using List = std::optional<std::vector<T>>;
template <class T>
using Map = std::optional<std::map<std::string, T>>;

namespace record {

struct OmitEmpty {};
struct OmitAbsent {};

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  bool omitEmpty = false;
  bool omitAbsent = false;
};

}  // namespace record

inline constexpr record::OmitEmpty omitEmpty{};
inline constexpr record::OmitAbsent omitAbsent{};

template <class R, class M>
constexpr record::Field<R, M> field(std::string_view key, M R::*member) {
  return {key, member, false};
}
template <class R, class M>
constexpr record::Field<R, M> field(std::string_view key, M R::*member, record::OmitEmpty) {
  return {key, member, true};
}
template <class R, class M>
constexpr record::Field<R, M> field(std::string_view key, M R::*member, record::OmitAbsent) {
  return {key, member, false, true};
}

template <class T>
concept Record = requires { T::fields(); };

namespace record {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

// The JSON kind a value is, in the words of a decode error.
std::string describe(const Json& value);
Result<std::int64_t> readInteger(const Json& value);
std::unexpected<Error> mismatch(const Json& value, std::string_view expected);

template <class T>
Result<void> read(const Json& value, T& out);

template <Record R>
Result<void> readRecord(const Json& value, R& out) {
  if (value.is_null()) return {};
  if (!value.is_object()) return mismatch(value, "an object");
  Result<void> status;
  std::apply(
      [&](const auto&... f) {
        // Stops at the first failing field.
        (void)((status = [&] {
                  auto it = value.find(f.key);
                  if (it == value.end() || it->is_null()) return Result<void>{};
                  auto r = read(*it, out.*(f.member));
                  if (!r) return Result<void>(fail(r.error().message + " (field \"" + std::string(f.key) + "\")"));
                  return r;
                }(),
                status.has_value()) &&
               ...);
      },
      R::fields());
  return status;
}

template <class T>
Result<void> read(const Json& value, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_null()) return {};
    if (!value.is_string()) return mismatch(value, "text");
    out = value.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.is_null()) return {};
    if (!value.is_boolean()) return mismatch(value, "true or false");
    out = value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.is_null()) return {};
    auto n = readInteger(value);
    if (!n) return std::unexpected(n.error());
    out = *n;
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.is_null()) return {};
    if (!value.is_number()) return mismatch(value, "a number");
    out = value.get<double>();
  } else if constexpr (std::is_same_v<T, Time>) {
    if (value.is_null()) return {};
    if (!value.is_string()) return mismatch(value, "a time");
    auto t = Time::parse(value.get_ref<const std::string&>());
    if (!t) return std::unexpected(t.error());
    out = *t;
  } else if constexpr (std::is_same_v<T, Json>) {
    out = value;
  } else if constexpr (IsOptional<T>::value) {
    if (value.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    auto r = read(value, inner);
    if (!r) return r;
    out = std::move(inner);
  } else if constexpr (IsVector<T>::value) {
    if (value.is_null()) return {};
    if (!value.is_array()) return mismatch(value, "a list");
    T items;
    items.reserve(value.size());
    for (const auto& element : value) {
      typename T::value_type item{};
      auto r = read(element, item);
      if (!r) return r;
      items.push_back(std::move(item));
    }
    out = std::move(items);
  } else if constexpr (IsMap<T>::value) {
    if (value.is_null()) return {};
    if (!value.is_object()) return mismatch(value, "an object");
    T entries;
    for (const auto& [key, element] : value.items()) {
      typename T::mapped_type item{};
      auto r = read(element, item);
      if (!r) return r;
      entries[key] = std::move(item);
    }
    out = std::move(entries);
  } else if constexpr (Record<T>) {
    return readRecord(value, out);
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON reading rule");
  }
  return {};
}

template <class T>
bool isEmpty(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) return value.empty();
  else if constexpr (std::is_same_v<T, bool>) return !value;
  else if constexpr (std::is_arithmetic_v<T>) return value == 0;
  else if constexpr (std::is_same_v<T, Json>) return value.is_null();
  else if constexpr (IsOptional<T>::value) {
    if (!value) return true;
    if constexpr (IsVector<typename T::value_type>::value || IsMap<typename T::value_type>::value)
      return value->empty();
    return false;
  } else if constexpr (IsVector<T>::value || IsMap<T>::value) return value.empty();
  else return false;  // records and times are never empty
}

// Whether a record's field is left out of what is written.
template <class R, class M>
bool leftOut(const Field<R, M>& f, const M& value) {
  if (f.omitEmpty && isEmpty(value)) return true;
  if constexpr (IsOptional<M>::value) return f.omitAbsent && !value.has_value();
  return false;
}

// A value the caller gives up (an rvalue) has its `Json` members moved into
// the result rather than copied, which matters for large answers passed
// through as they came; any other value is copied.
template <class Given>
Json write(Given&& value) {
  using T = std::remove_cvref_t<Given>;
  constexpr bool givenUp = !std::is_lvalue_reference_v<Given> && !std::is_const_v<std::remove_reference_t<Given>>;
  // A part of `value`, handed on as `value` was: moved when it was given up.
  auto pass = [](auto& part) -> decltype(auto) {
    if constexpr (givenUp) return std::move(part);
    else return std::as_const(part);
  };
  if constexpr (std::is_same_v<T, Time>) {
    return value.format();
  } else if constexpr (std::is_same_v<T, Json>) {
    return pass(value);
  } else if constexpr (IsOptional<T>::value) {
    return value ? write(pass(*value)) : Json(nullptr);
  } else if constexpr (IsVector<T>::value) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(value.size());
    for (auto& item : value) out.push_back(write(pass(item)));
    return out;
  } else if constexpr (IsMap<T>::value) {
    Json out = Json::object();
    for (auto& [key, item] : value) out[key] = write(pass(item));
    return out;
  } else if constexpr (Record<T>) {
    Json out = Json::object();
    // A table names each key once, so members are appended without the
    // search for an existing key that every insert would make.
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(std::tuple_size_v<decltype(T::fields())>);
    std::apply(
        [&](const auto&... f) {
          ((leftOut(f, value.*(f.member))
                ? void()
                : void(members.emplace_back(f.key, write(pass(value.*(f.member)))))),
           ...);
        },
        T::fields());
    return out;
  } else {
    return Json(value);
  }
}

}  // namespace record

// Writes any supported value (a record, a list, a map, a scalar) as JSON; a
// value handed over (`toJson(std::move(v))`, a temporary) is moved from.
template <class T>
Json toJson(T&& value) {
  return record::write(std::forward<T>(value));
}

// Reads a JSON value into `out`; on failure `out` may be partly filled.
template <class T>
Result<void> fromJson(const Json& value, T& out) {
  return record::read(value, out);
}

template <class T>
Result<T> fromJson(const Json& value) {
  T out{};
  auto r = record::read(value, out);
  if (!r) return std::unexpected(r.error());
  return out;
}

}  // namespace quorvel
