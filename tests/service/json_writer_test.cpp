// The service's text writer must give the text that writing the same
// document gives: the program reads both alike, but a difference here would
// show only with unusual captions.
#include <gtest/gtest.h>

#include <string>

#include "json_writer.hpp"

namespace quorvel::service {
namespace {

TEST(JsonWriter, WritesWhatTheDocumentWould) {
  const std::string texts[] = {
      "plain caption",
      "",
      "quote \" and backslash \\",
      "line\nbreak\ttab\x01",
      "caf\xc3\xa9 \xf0\x9f\x9a\x80",  // UTF-8
      "broken \xff\xfe bytes",        // not UTF-8: replaced, as the document does
      "del \x7f",
  };
  for (const auto& text : texts) {
    std::string out;
    JsonWriter writer(out);
    writer.beginObject().key("text").string(text).key("n").integer(-42).key("none").null();
    writer.key("list").beginArray().string(text).integer(1).beginObject().endObject().endArray();
    writer.key("any").value(Json{{"a", text}}).endObject();
    const Json document = Json{{"text", text}, {"n", -42}, {"none", nullptr},
                               {"list", Json::array({text, 1, Json::object()})}, {"any", Json{{"a", text}}}};
    EXPECT_EQ(out, document.dump(-1, ' ', false, Json::error_handler_t::replace)) << text;
  }
}

}  // namespace
}  // namespace quorvel::service
