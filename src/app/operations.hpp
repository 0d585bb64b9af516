#pragma once
// The one table of operations the page may call: a name, the argument types
// and a handler. A call names an operation and passes a JSON array of
// arguments; arguments of the wrong number or type reject the call before
// anything runs. Transports (window, browser mode) run each call on a thread
// of their own, and send the reply's JSON text as the table wrote it.
#include <cstdint>
#include <functional>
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
#include "common/record.hpp"
#include "common/record_to_text.hpp"

namespace quorvel::app {

class App;

namespace detail {

// What the page should have sent, in words a person reads.
template <class T>
constexpr std::string_view argumentTypeName() {
  if constexpr (std::is_same_v<T, std::string>) return "text";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "a whole number";
  else if constexpr (std::is_same_v<T, bool>) return "true or false";
  else if constexpr (std::is_same_v<T, Json>) return "an object";
  else if constexpr (std::is_same_v<T, std::vector<std::int64_t>> || std::is_same_v<T, List<std::int64_t>>)
    return "a list of whole numbers";
  else if constexpr (std::is_same_v<T, std::vector<std::string>> || std::is_same_v<T, List<std::string>>)
    return "a list of texts";
  else return "a list";
}

// Arguments follow the page's JSON: null stands for the empty value of its
// type; anything of another type is refused.
template <class T>
Result<T> readArgument(const Json& value) {
  if constexpr (std::is_same_v<T, Json>) {
    if (!value.is_object()) return fail("");
    return value;
  } else {
    auto out = fromJson<T>(value);
    if (!out) return fail("");
    return out;
  }
}

}  // namespace detail

class OperationTable {
 public:
  // A result is written straight to JSON text.
  using Handler = std::function<Result<std::string>(const Json& args)>;

  // Registers `fn` under `name`; its parameter types decide how the JSON
  // arguments are read, its result is written with the record rules.
  template <class... Args, class F>
  void add(std::string name, F fn) {
    handlers_[name] = [name, fn = std::move(fn)](const Json& args) -> Result<std::string> {
      if (!args.is_array() || args.size() != sizeof...(Args)) {
        constexpr std::size_t expected = sizeof...(Args);
        return fail(name + ": expected " + std::to_string(expected) + (expected == 1 ? " argument" : " arguments") +
                    ", got " + std::to_string(args.is_array() ? args.size() : 0));
      }
      return invoke<Args...>(name, fn, args, std::index_sequence_for<Args...>{});
    };
  }

  // The result's JSON text. Unknown names and rejected arguments give an
  // error; nothing has run then.
  Result<std::string> callText(std::string_view name, const Json& args) const;
  // The same result read back as JSON.
  Result<Json> call(std::string_view name, const Json& args) const;
  bool contains(std::string_view name) const { return handlers_.find(std::string(name)) != handlers_.end(); }
  std::vector<std::string> names() const;

 private:
  template <class... Args, class F, std::size_t... I>
  static Result<std::string> invoke(const std::string& name, const F& fn, const Json& args,
                                    std::index_sequence<I...>) {
    std::tuple<std::optional<std::remove_cvref_t<Args>>...> values;
    std::optional<Error> problem;
    (
        [&] {
          if (problem) return;
          auto value = detail::readArgument<std::remove_cvref_t<Args>>(args[I]);
          if (!value) {
            problem = Error{name + ": expected " +
                            std::string(detail::argumentTypeName<std::remove_cvref_t<Args>>()) + " for argument " +
                            std::to_string(I + 1)};
          } else {
            std::get<I>(values) = std::move(*value);
          }
        }(),
        ...);
    if (problem) return std::unexpected(*problem);
    using R = std::invoke_result_t<const F&, Args...>;
    if constexpr (std::is_void_v<R>) {
      fn(*std::get<I>(values)...);
      return std::string("null");
    } else {
      return toJsonText(fn(*std::get<I>(values)...));
    }
  }

  std::map<std::string, Handler, std::less<>> handlers_;
};

// One call as a transport receives it: the JSON text
// {"op": name, "args": [...]}, where a missing or null "args" means none.
struct Call {
  std::string op;
  Json args;
};
Result<Call> parseCall(std::string_view message);
// The reply a transport sends for a call that ran: {"result": <the
// operation's JSON text>}.
std::string wrapResult(std::string_view resultText);

// Every operation of the App, bound by name.
OperationTable makeOperationTable(App& app);

}  // namespace quorvel::app
