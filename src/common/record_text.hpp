#pragma once
// Reading a record (or a list, a map, a scalar) straight from JSON text: the
// parser's events fill the fields as they come, with no document built in
// between and none to free afterwards. The rules and the error texts are
// those of reading from a Json value (record.hpp):
//
//   CalendarPostsResponse answer;
//   if (auto read = fromJsonText(body, answer); !read) ...
//
// A service answer of a thousand posts is read this way in a third of the
// time the document alone takes to build.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/json_input.hpp"
#include "common/record.hpp"

namespace quorvel::record::text {

// A value the parser reported whole: null, a boolean, a number or a string.
struct Scalar {
  enum class Kind { Null, Boolean, Integer, Unsigned, Real, String } kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double real = 0;
  std::string* string = nullptr;

  Json json() const;
};

class Reader;

// How a value of one type takes each kind of event; one table per type.
struct ValueOps {
  Result<void> (*scalar)(void* target, Scalar& value);
  // Back to the empty value: what a null member or entry leaves.
  void (*reset)(void* target);
  // An object (or, when `object` is false, an array) starts where the value is.
  Result<void> (*open)(void* target, bool object, Reader& reader);
};

// A field of a record: its key, how its type reads, and where it lives.
struct FieldOps {
  std::string_view key;
  const ValueOps* ops;
  void* (*member)(void* record);
};

// The parser's event handler. The values being read form a stack: the
// innermost record, list, map or Json value takes the next event.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  Reader(void* root, const ValueOps& ops);
  ~Reader() override;

  // The outcome once the parser is done; a syntax error anywhere wins over
  // a value of the wrong kind, as it would when the document is built first.
  Result<void> outcome(bool parsed) const;

  // Used by the value tables as an object or array starts.
  void enterRecord(void* record, std::span<const FieldOps> fields);
  void enterList(void* list, void* (*append)(void* list), const ValueOps& element);
  void enterMap(void* map, void* (*entry)(void* map, const std::string& key), const ValueOps& element);
  void enterJson(Json& value, bool object);

  bool null() override { return scalar({}); }
  bool boolean(bool value) override { return scalar({.kind = Scalar::Kind::Boolean, .boolean = value}); }
  bool number_integer(number_integer_t value) override {
    return scalar({.kind = Scalar::Kind::Integer, .integer = value});
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar({.kind = Scalar::Kind::Unsigned, .unsignedInteger = value});
  }
  bool number_float(number_float_t value, const string_t&) override {
    return scalar({.kind = Scalar::Kind::Real, .real = value});
  }
  bool string(string_t& value) override { return scalar({.kind = Scalar::Kind::String, .string = &value}); }
  bool binary(binary_t&) override { return true; }  // JSON text has none
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool key(string_t& key) override;
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& e) override;

 private:
  struct Frame;
  // Where the next value goes: a target and its table, or nothing when the
  // value is to be passed over (a member no field names).
  struct Slot {
    void* target = nullptr;
    const ValueOps* ops = nullptr;
  };

  bool scalar(Scalar value);
  bool open(bool object);
  bool close();
  Slot nextSlot();
  void failWith(const Error& error);

  void* root_;
  const ValueOps* rootOps_;
  bool rootTaken_ = false;
  std::vector<Frame> stack_;
  // Levels open in the text, to stop at kMaxJsonDepth.
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
  // Depth of a value being passed over; events inside it are ignored.
  int skipping_ = 0;
  bool skipNext_ = false;
  std::optional<Error> failed_;
  std::optional<Error> syntax_;
};

template <class T>
constexpr const ValueOps& opsFor();

// The table of one type. Strings and times are taken from the parser's own
// buffer; every other value, and every value of the wrong kind, is small and
// goes through the document rules of record::read, so both readers take and
// refuse the same things with the same words.
template <class T>
struct OpsOf {
  static Result<void> scalar(void* target, Scalar& value) {
    T& out = *static_cast<T*>(target);
    if constexpr (IsOptional<T>::value) {
      if (value.kind == Scalar::Kind::Null) {
        out.reset();
        return {};
      }
      typename T::value_type inner{};
      auto r = opsFor<typename T::value_type>().scalar(&inner, value);
      if (!r) return r;
      out = std::move(inner);
      return {};
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (value.kind == Scalar::Kind::String) {
        out = *value.string;
        return {};
      }
    } else if constexpr (std::is_same_v<T, Time>) {
      if (value.kind == Scalar::Kind::String) {
        auto t = Time::parse(*value.string);
        if (!t) return std::unexpected(t.error());
        out = *t;
        return {};
      }
    }
    return read(value.json(), out);
  }

  static Result<void> open(void* target, bool object, Reader& reader) {
    T& out = *static_cast<T*>(target);
    if constexpr (std::is_same_v<T, Json>) {
      reader.enterJson(out, object);
      return {};
    } else if constexpr (IsOptional<T>::value) {
      // A fresh value, as a fresh read replaces the old one.
      return opsFor<typename T::value_type>().open(&out.emplace(), object, reader);
    } else if constexpr (IsVector<T>::value) {
      if (!object) {
        out.clear();
        reader.enterList(
            &out, [](void* list) -> void* { return &static_cast<T*>(list)->emplace_back(); },
            opsFor<typename T::value_type>());
        return {};
      }
    } else if constexpr (IsMap<T>::value) {
      if (object) {
        out.clear();
        reader.enterMap(
            &out, [](void* map, const std::string& key) -> void* { return &(*static_cast<T*>(map))[key]; },
            opsFor<typename T::mapped_type>());
        return {};
      }
    } else if constexpr (Record<T>) {
      if (object) {
        out = T{};  // a member given twice counts once, with its last value
        reader.enterRecord(&out, fieldsOf());
        return {};
      }
    }
    // Takes no object or array here: the document rules say so in their words.
    return read(object ? Json::object() : Json::array(), out);
  }

  // The record's fields as a table of keys, types and places.
  static std::span<const FieldOps> fieldsOf()
    requires Record<T>
  {
    static constexpr auto table = fieldTable(std::make_index_sequence<std::tuple_size_v<decltype(T::fields())>>{});
    return table;
  }

  template <std::size_t I>
  static void* member(void* record) {
    constexpr auto f = std::get<I>(T::fields());
    return &(static_cast<T*>(record)->*(f.member));
  }

  template <std::size_t... I>
  static constexpr std::array<FieldOps, sizeof...(I)> fieldTable(std::index_sequence<I...>) {
    return {FieldOps{std::get<I>(T::fields()).key,
                     &opsFor<std::remove_cvref_t<decltype(std::declval<T&>().*(std::get<I>(T::fields()).member))>>(),
                     &member<I>}...};
  }
};

template <class T>
struct OpsTable {
  static constexpr ValueOps ops{&OpsOf<T>::scalar, [](void* target) { *static_cast<T*>(target) = T{}; },
                                &OpsOf<T>::open};
};

template <class T>
constexpr const ValueOps& opsFor() {
  return OpsTable<T>::ops;
}

}  // namespace quorvel::record::text

namespace quorvel {

// Reads JSON text into `out` by the rules of fromJson (record.hpp), without
// building the document. Text holding a NUL byte fails with kJsonNulByte,
// text nested deeper than kMaxJsonDepth with kJsonTooDeep as soon as it gets
// there; otherwise a syntax error anywhere
// fails with the parser's message, then the first value of the wrong kind. On failure `out` may be partly filled.
template <class T>
Result<void> fromJsonText(std::string_view text, T& out) {
  if (text.find('\0') != std::string_view::npos) return fail(std::string(kJsonNulByte));
  record::text::Reader reader(&out, record::text::opsFor<T>());
  const bool parsed = Json::sax_parse(text, &reader);
  return reader.outcome(parsed);
}

}  // namespace quorvel
