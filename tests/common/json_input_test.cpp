// JSON from outside the program: nesting is bounded before anything is built.
#include <gtest/gtest.h>

#include <string>

#include "common/json_input.hpp"

namespace quorvel {
namespace {

// Wraps `inner` in `depth` levels of arrays or objects. An object level needs a key and a value,
// so it opens with `{"a":` and the innermost one holds 1 when `inner` is empty: depth 2 gives
// `[[]]` or `{"a":{"a":1}}`.
std::string nested(char open, char close, std::size_t depth, std::string inner = "") {
  std::string text;
  text.reserve(depth * (open == '{' ? 6 : 2) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
  text += inner.empty() ? (open == '{' ? "1" : "") : inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(ParseJson, RefusesTextNestedDeeperThanTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The limit is 64 levels, counted across arrays and objects together. In the last case the
  // escaped quote does not end the string, so the braces after it are still text and the depth is
  // 1.
  const Case cases[] = {
      {"arrays at the limit", nested('[', ']', 64), true},
      {"objects at the limit", nested('{', '}', 64), true},
      {"arrays one past", nested('[', ']', 65), false},
      {"objects one past", nested('{', '}', 65), false},
      {"arrays 1,000 deep", nested('[', ']', 1000), false},
      {"arrays 100,000 deep", nested('[', ']', 100000), false},
      {"objects 100,000 deep", nested('{', '}', 100000), false},
      {"mixed 100,000 deep", nested('[', ']', 50000, nested('{', '}', 50000)), false},
      {"unclosed 100,000 deep", std::string(100000, '['), false},
      {"brackets inside a string", "[\"" + std::string(100000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
  };
  for (const auto& c : cases) {
    auto parsed = parseJson(c.text);
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.name;
    // EXPECT_EQ lets the loop go on after a mismatch, so `error()` is read only when there is one.
    if (!c.accepted && !parsed) {
      EXPECT_EQ(parsed.error().message, kJsonTooDeep) << c.name;
    }
  }
}

// Depth is what counts, not the number of brackets: 1,000 lists of 60 levels inside one more reach
// level 61, though 60,001 brackets are opened.
TEST(ParseJson, SiblingsDoNotAddUp) {
  std::string text = "[";
  for (int i = 0; i < 1000; ++i) text += (i ? "," : "") + nested('[', ']', 60);
  text += "]";
  auto parsed = parseJson(text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->size(), 1000u);
}

TEST(ParseJson, TextThatIsNotJsonGivesTheParsersReason) {
  for (const char* text : {"", "{not json", "[1,]", "\"unterminated"}) {
    auto parsed = parseJson(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().message.find("parse error"), std::string::npos) << parsed.error().message;
  }
}

// The parser alone would stop at the NUL and take `null` for the whole text.
TEST(ParseJson, ANulByteIsRefusedNotTakenForTheEnd) {
  // The length is given because a plain literal would end at the NUL: four letters, the NUL and
  // three brackets make 8.
  const std::string text("null\0[[[", 8);
  auto parsed = parseJson(text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message, kJsonNulByte);
}

}  // namespace
}  // namespace quorvel
