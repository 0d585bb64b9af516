// JSON text written straight into a string, for answers too big to build as
// a document first: a month of a thousand posts is twenty-three thousand
// members, each its own allocation, and the document is then written out and
// freed again. The text is what writing the same document would give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api.hpp"

namespace quorvel::service {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& beginObject() { return open('{'); }
  JsonWriter& endObject() { return close('}'); }
  JsonWriter& beginArray() { return open('['); }
  JsonWriter& endArray() { return close(']'); }
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& integer(int64_t n);
  JsonWriter& null();
  // Any other value, written as the document would write it.
  JsonWriter& value(const Json& v);

 private:
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);
  // A comma before every value but the first of its object or array.
  void separate();
  void quoted(std::string_view text);

  std::string& out_;
  bool first_ = true;  // nothing written yet in the innermost object or array
};

}  // namespace quorvel::service
