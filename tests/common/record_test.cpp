/*
 * Checks how records, structs whose `fields()` table pairs JSON keys with members, are read from
 * and written to JSON. Reading has two paths, through a parsed document or straight from the text,
 * and `readBothWays` runs both and reports where they differ. Writing has two as well, and the
 * writer tests hold `toJsonText` to what `dumpLenient` makes of `toJson`. `Sample` carries the
 * field kinds through most tests, while `Holder` covers a member left out only when absent. The
 * last test covers `Time` on its own.
 */
#include <gtest/gtest.h>

#include "common/json_input.hpp"
#include "common/record.hpp"
#include "common/record_text.hpp"
#include "common/record_to_text.hpp"

namespace quorvel {
namespace {

// Used by `Sample` both as a single optional member and as the element of a list, so errors and
// escapes can be tested one level down.
struct Inner {
  std::int64_t ID = 0;
  std::string Name;
  static constexpr auto fields() { return std::tuple{field("id", &Inner::ID), field("name", &Inner::Name)}; }
};

// One field of every kind, in a deliberately non-alphabetical order.
struct Sample {
  std::string Text;
  std::int64_t Count = 0;
  double Ratio = 0;
  bool Flag = false;
  Time At;
  std::optional<Time> MaybeAt;
  std::optional<std::int64_t> MaybeCount;
  std::optional<Inner> Ref;
  // A list can be absent as well as empty: absent is written as null, an empty one as `[]`.
  List<std::string> Tags;
  Map<std::int64_t> Usage;
  Json Any;
  std::string Skipped;
  List<Inner> SkippedList;
  // The order here is the order of the written keys, and several tests compare whole texts, so
  // moving an entry breaks them. Only the last two entries may be left out of the output; the
  // others are written even when empty.
  static constexpr auto fields() {
    return std::tuple{field("text", &Sample::Text),
                      field("count", &Sample::Count),
                      field("ratio", &Sample::Ratio),
                      field("flag", &Sample::Flag),
                      field("at", &Sample::At),
                      field("maybe_at", &Sample::MaybeAt),
                      field("maybe_count", &Sample::MaybeCount),
                      field("ref", &Sample::Ref),
                      field("tags", &Sample::Tags),
                      field("usage", &Sample::Usage),
                      field("any", &Sample::Any),
                      field("skipped", &Sample::Skipped, omitEmpty),
                      field("skipped_list", &Sample::SkippedList, omitEmpty)};
  }
};

// Reads `text` both ways a record is read, from a document and straight from
// the text, and checks that they agree on the record or on the error.
Result<Sample> readBothWays(const std::string& text) {
  // The lambda brings a parse failure and a field failure out as the same kind of result, to be
  // compared with the single error of the text reader.
  Result<Sample> fromDocument = [&]() -> Result<Sample> {
    auto document = parseJson(text);
    if (!document) return std::unexpected(document.error());
    return fromJson<Sample>(*document);
  }();
  Sample direct;
  const auto read = fromJsonText(text, direct);
  // EXPECT rather than ASSERT, since gtest's fatal checks cannot be used in a function that
  // returns a value. If the two readers disagree, neither branch below runs.
  EXPECT_EQ(fromDocument.has_value(), read.has_value()) << text;
  if (fromDocument && read) {
    // `Sample` has no equality operator, so the two records are compared by what they write.
    EXPECT_EQ(toJson(*fromDocument).dump(), toJson(direct).dump()) << text;
  } else if (!fromDocument && !read) {
    EXPECT_EQ(fromDocument.error().message, read.error().message) << text;
  }
  // Either result would do once the two agree, so what a caller checks on this one holds for the
  // direct reader too.
  return fromDocument;
}

// An unset time is written as the first instant of year 1, not as null; null stands for absent
// optionals, lists and maps. The two `omitEmpty` fields do not appear.
TEST(Record, EmptyRecordWritesEveryFieldInTableOrder) {
  EXPECT_EQ(toJson(Sample{}).dump(),
            R"({"text":"","count":0,"ratio":0.0,"flag":false,"at":"0001-01-01T00:00:00Z","maybe_at":null,)"
            R"("maybe_count":null,"ref":null,"tags":null,"usage":null,"any":null})");
}

// Null is accepted even for plain members such as `count`, which then keep their defaults. `ratio`
// and `flag` are missing altogether, and the unknown key is no error.
TEST(Record, MissingAndNullMembersLeaveEmptyValues) {
  auto s = readBothWays(
      R"({"text":null,"count":null,"at":null,"tags":null,"ref":null,"unknown":{"x":1},"maybe_count":null})");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->Text, "");
  EXPECT_EQ(s->Count, 0);
  EXPECT_TRUE(s->At.isZero());
  EXPECT_FALSE(s->Tags.has_value());
  EXPECT_FALSE(s->Ref.has_value());
  EXPECT_FALSE(s->MaybeCount.has_value());
}

TEST(Record, ReadsAndWritesBackUnchanged) {
  // Keys stand in table order without blanks, because the output must match byte for byte. The
  // values are ones easily lost on the way: the smallest 64-bit integer, a time with its own
  // offset, a present 0 and an empty list that must not become null.
  const auto text =
      R"({"text":"hi","count":-9223372036854775808,"ratio":2.5,"flag":true,"at":"2024-03-05T14:30:00.5+02:00",)"
      R"("maybe_at":"2024-03-05T12:00:00Z","maybe_count":0,"ref":{"id":7,"name":"n"},"tags":[],"usage":{"a":1},)"
      R"("any":[1,"x"],"skipped":"kept","skipped_list":[{"id":1,"name":""}]})";
  auto s = readBothWays(text);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(toJson(*s).dump(), text);
}

// Skipping an unknown member must pass over its whole value. The inner `count` of 2 must not reach
// the record, and the `ref` inside `other` would be an error if it were read, as its id is text.
TEST(Record, MembersNoFieldNamesArePassedOver) {
  auto s = readBothWays(
      R"({"unknown":[{"a":[1,{"count":2}]},null],"count":3,"other":{"ref":{"id":"x"}},"any":{"a":[1,{"b":null}],"c":"d"}})");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->Count, 3);
  EXPECT_FALSE(s->Ref.has_value());
  EXPECT_EQ(s->Any.dump(), R"({"a":[1,{"b":null}],"c":"d"})");
}

// Each enclosing field adds its name after the message, innermost first: a bad id inside `ref`
// names "id", then "ref". A list adds no position, so the second element of `skipped_list` is not
// told from the first. A wrong value at the top has no field to name.
TEST(Record, ErrorsNameTheFieldsAroundTheValue) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ref":{"name":"n","id":"7"}})",
       R"(expected a whole number, got text (field "id") (field "ref"))"},
      {R"({"skipped_list":[{"id":1},{"id":2.5}]})",
       R"(expected a whole number, got the number 2.5 (field "id") (field "skipped_list"))"},
      {R"({"usage":[1]})", R"(expected an object, got a list (field "usage"))"},
      {R"({"at":"2024-03-05T14:30:00"})",
       R"(parsing time "2024-03-05T14:30:00" as RFC 3339: invalid format (field "at"))"},
      {R"([{"count":1}])", "expected an object, got a list"},
  };
  for (auto [text, message] : cases) {
    auto s = readBothWays(text);
    ASSERT_FALSE(s) << text;
    EXPECT_EQ(s.error().message, message);
  }
}

TEST(Record, TextReaderRefusesWhatTheParserRefuses) {
  // The object itself is one level, so 70 lists make 71, past the limit of 64. They sit under an
  // unknown key, which shows that skipped values are counted too.
  const std::string deep = R"({"unknown":)" + std::string(70, '[') + std::string(70, ']') + "}";
  const std::string cases[] = {R"({"count":1,})", R"({"count":1} x)", "", R"({"text":"a)", deep,
                               std::string(R"({"count":1}\0{"count":2})", 23)};
  for (const auto& text : cases) EXPECT_FALSE(readBothWays(text)) << text;
  Sample s;
  EXPECT_EQ(fromJsonText(deep, s).error().message, kJsonTooDeep);
  // Sixty-four levels in all are still read.
  const std::string deepest = R"({"unknown":)" + std::string(63, '[') + std::string(63, ']') + R"(,"count":2})";
  EXPECT_TRUE(fromJsonText(deepest, s)) << deepest;
  // The member after the deep value is still read, so the skip ended at the right bracket.
  EXPECT_EQ(s.Count, 2);
}

TEST(Record, LeftOutWhenEmpty) {
  Sample s;
  // Makes the list present but empty; left unset, it would only test absence.
  s.SkippedList = std::vector<Inner>{};
  const Json out = toJson(s);
  EXPECT_FALSE(out.contains("skipped"));
  EXPECT_FALSE(out.contains("skipped_list"));  // an empty list counts as empty
  s.Skipped = "x";
  EXPECT_TRUE(toJson(s).contains("skipped"));
}

// A record whose optional member is written whenever it holds a value, even
// an empty list.
struct Holder {
  std::optional<std::vector<std::int64_t>> Items;
  // `omitAbsent` asks whether the optional holds a value, where `omitEmpty` also drops an empty
  // list.
  static constexpr auto fields() { return std::tuple{field("items", &Holder::Items, omitAbsent)}; }
};

TEST(Record, LeftOutWhenAbsent) {
  EXPECT_EQ(toJsonText(Holder{}), "{}");
  EXPECT_EQ(toJsonText(Holder{std::vector<std::int64_t>{}}), R"({"items":[]})");
  EXPECT_EQ(toJson(Holder{std::vector<std::int64_t>{}}).dump(), R"({"items":[]})");
}

// The expected text comes from the document writer, not from literals, so a change to one writer
// alone fails here.
TEST(Record, TextWriterWritesWhatTheDocumentWrites) {
  Sample full;
  full.Text = "plain";
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit integer,
  // even with a minus sign before it.
  full.Count = -9223372036854775807 - 1;
  full.Ratio = 0.1;
  full.Flag = true;
  full.At = *Time::parse("2024-03-05T14:30:00.5+02:00");
  // A present zero time must be written as a time, not as null; the 0 in `MaybeCount` likewise.
  full.MaybeAt = Time{};
  full.MaybeCount = 0;
  full.Ref = Inner{7, "n"};
  full.Tags = std::vector<std::string>{"a", ""};
  // One key holds a quote, since map keys need escaping as much as values do.
  full.Usage = std::map<std::string, std::int64_t>{{"k\"ey", 1}, {"b", 2}};
  full.Any = Json::parse(R"({"z":[1,2.5,null,"\u00e9"],"a":{}})");
  full.Skipped = "kept";
  full.SkippedList = std::vector<Inner>{{1, "x"}};
  // Texts the writer must escape or leave to the document's rules: quotes,
  // backslashes, control characters, other scripts, emoji, DEL and bytes
  // that are not UTF-8.
  const std::string texts[] = {"",       "say \"hi\"", "back\\slash", "tab\tline\nfeed\x01\x1f", "Müller 日本",
                               "😀 ok", "del\x7f",    "bad \xff\xfe end", "cut \xe6\x97"};
  for (const auto& text : texts) {
    Sample s = full;
    s.Text = text;
    // The same text also goes one record down, so nested strings are escaped alike.
    s.Ref->Name = text;
    EXPECT_EQ(toJsonText(s), dumpLenient(toJson(s))) << text;
  }
  EXPECT_EQ(toJsonText(Sample{}), dumpLenient(toJson(Sample{})));
  EXPECT_EQ(toJsonText(std::vector<Sample>{full, Sample{}}), dumpLenient(toJson(std::vector<Sample>{full, Sample{}})));
}

struct DecodeCase {
  const char* json;
  bool ok;
};

// An integer goes by how it is written, not by its value: 1.0 and 1e3 are refused for `count`,
// while `ratio` takes a plain 1. Times must have capital T and Z, an offset, two-digit parts and
// at most nine fraction digits, and must name a real date.
TEST(Record, StrictIntegersAndTimes) {
  const DecodeCase cases[] = {
      {R"({"count": 42})", true},
      {R"({"count": -1})", true},
      {R"({"count": 9223372036854775807})", true},
      {R"({"count": 9223372036854775808})", false},  // out of range
      {R"({"count": 1.0})", false},                  // fraction
      {R"({"count": 1e3})", false},                  // exponent
      {R"({"count": "1"})", false},
      {R"({"ratio": 1})", true},
      {R"({"ratio": 1e300})", true},
      {R"({"text": 5})", false},
      {R"({"flag": "true"})", false},
      {R"({"at": "2024-03-05T14:30:00Z"})", true},
      {R"({"at": "2024-03-05T14:30:00.123456789-05:30"})", true},
      {R"({"at": "2024-03-05 14:30:00Z"})", false},
      {R"({"at": "2024-03-05T14:30:00"})", false},  // no offset
      {R"({"at": "2024-02-30T14:30:00Z"})", false},
      {R"({"at": "yesterday"})", false},
      {R"({"at": "2024-03-05T14:30:00.Z"})", false},
      {R"({"at": "2024-03-05T14:30:00.1234567890Z"})", false},  // ten digits
      {R"({"at": "2024-03-05T14:30:00+24:00"})", false},
      {R"({"at": "2024-03-05t14:30:00z"})", false},
      {R"({"at": "2024-3-05T14:30:00Z"})", false},
      {R"({"at": "2024-03-05T14:30:60Z"})", false},
      {R"({"at": "2024-03-05T14:30:00Zx"})", false},
      {R"({"tags": "a"})", false},
      {R"({"tags": ["a", 1]})", false},
      {R"({"ref": [1]})", false},
      {R"([1, 2])", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readBothWays(c.json).has_value(), c.ok) << c.json;
  }
}

// An offset of zero becomes Z and trailing zeros of the fraction are dropped, so `.100000` comes
// back as `.1`. Other offsets stay as written, without conversion to UTC.
TEST(Time, KeepsItsOffsetAndNeededDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-05T14:30:00Z", "2024-03-05T14:30:00Z"},
      {"2024-03-05T14:30:00+00:00", "2024-03-05T14:30:00Z"},
      {"2024-03-05T14:30:00.100000Z", "2024-03-05T14:30:00.1Z"},
      {"2024-03-05T23:30:00.000000001-01:00", "2024-03-05T23:30:00.000000001-01:00"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (auto [in, out] : cases) {
    auto t = Time::parse(in);
    ASSERT_TRUE(t) << in;
    EXPECT_EQ(t->format(), out);
  }
  // The same instant written with two offsets compares by offset too, but
  // the UTC seconds agree.
  EXPECT_EQ(Time::parse("2024-03-05T14:30:00+02:00")->utcSeconds(), Time::parse("2024-03-05T12:30:00Z")->utcSeconds());
}

}  // namespace
}  // namespace quorvel
