#include <gtest/gtest.h>

#include "common/record.hpp"

namespace quorvel {
namespace {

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
  List<std::string> Tags;
  Map<std::int64_t> Usage;
  Json Any;
  std::string Skipped;
  List<Inner> SkippedList;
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

TEST(Record, EmptyRecordWritesEveryFieldInTableOrder) {
  EXPECT_EQ(toJson(Sample{}).dump(),
            R"({"text":"","count":0,"ratio":0.0,"flag":false,"at":"0001-01-01T00:00:00Z","maybe_at":null,)"
            R"("maybe_count":null,"ref":null,"tags":null,"usage":null,"any":null})");
}

TEST(Record, MissingAndNullMembersLeaveEmptyValues) {
  auto s = fromJson<Sample>(Json::parse(
      R"({"text":null,"count":null,"at":null,"tags":null,"ref":null,"unknown":{"x":1},"maybe_count":null})"));
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->Text, "");
  EXPECT_EQ(s->Count, 0);
  EXPECT_TRUE(s->At.isZero());
  EXPECT_FALSE(s->Tags.has_value());
  EXPECT_FALSE(s->Ref.has_value());
  EXPECT_FALSE(s->MaybeCount.has_value());
}

TEST(Record, ReadsAndWritesBackUnchanged) {
  const auto text =
      R"({"text":"hi","count":-9223372036854775808,"ratio":2.5,"flag":true,"at":"2024-03-05T14:30:00.5+02:00",)"
      R"("maybe_at":"2024-03-05T12:00:00Z","maybe_count":0,"ref":{"id":7,"name":"n"},"tags":[],"usage":{"a":1},)"
      R"("any":[1,"x"],"skipped":"kept","skipped_list":[{"id":1,"name":""}]})";
  auto s = fromJson<Sample>(Json::parse(text));
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(toJson(*s).dump(), text);
}

TEST(Record, LeftOutWhenEmpty) {
  Sample s;
  s.SkippedList = std::vector<Inner>{};
  const Json out = toJson(s);
  EXPECT_FALSE(out.contains("skipped"));
  EXPECT_FALSE(out.contains("skipped_list"));  // an empty list counts as empty
  s.Skipped = "x";
  EXPECT_TRUE(toJson(s).contains("skipped"));
}

struct DecodeCase {
  const char* json;
  bool ok;
};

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
      {R"({"tags": "a"})", false},
      {R"({"tags": ["a", 1]})", false},
      {R"({"ref": [1]})", false},
      {R"([1, 2])", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromJson<Sample>(Json::parse(c.json)).has_value(), c.ok) << c.json;
  }
}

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
