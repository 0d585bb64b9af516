#pragma once
// Writing a record (or a list, a map, a scalar) straight to JSON text, by the
// rules of toJson (record.hpp): the text is what dumpLenient gives for the
// document toJson builds, without building it. A month of a thousand posts is
// some twenty thousand members, each an allocation of its own when built as a
// document first, then walked again to write it out and freed:
//
//   std::string text = toJsonText(answer);
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/json.hpp"
#include "common/record.hpp"

namespace quorvel::record::text {

// A string as dumpLenient writes it, quotes included.
void appendString(std::string& out, std::string_view text);

template <class T>
void append(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    appendString(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  } else if constexpr (std::is_same_v<T, Time>) {
    appendString(out, value.format());
  } else if constexpr (std::is_same_v<T, Json>) {
    out += dumpLenient(value);
  } else if constexpr (IsOptional<T>::value) {
    if (value) append(out, *value);
    else out += "null";
  } else if constexpr (IsVector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ',';
      first = false;
      append(out, item);
    }
    out += ']';
  } else if constexpr (IsMap<T>::value) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out += ',';
      first = false;
      appendString(out, key);
      out += ':';
      append(out, item);
    }
    out += '}';
  } else if constexpr (Record<T>) {
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                const auto& member = value.*(f.member);
                if (leftOut(f, member)) return;
                if (!first) out += ',';
                first = false;
                appendString(out, f.key);
                out += ':';
                append(out, member);
              }(),
              ...);
        },
        T::fields());
    out += '}';
  } else {
    // Other numbers are written as the document writes them.
    out += dumpLenient(Json(value));
  }
}

}  // namespace quorvel::record::text

namespace quorvel {

template <class T>
std::string toJsonText(const T& value) {
  std::string out;
  record::text::append(out, value);
  return out;
}

}  // namespace quorvel
