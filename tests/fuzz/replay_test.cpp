// Every fuzz harness on its seeds, its past crashes and generated documents
// at the limits: nesting far beyond the depth limit, just at it, and answers
// of several megabytes. A harness checks its own properties and aborts when
// one fails, so passing here means the input decoded or was refused cleanly.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
int fuzz_records(const std::uint8_t*, std::size_t);
int fuzz_time(const std::uint8_t*, std::size_t);
int fuzz_probe(const std::uint8_t*, std::size_t);
int fuzz_oauth_callback(const std::uint8_t*, std::size_t);
int fuzz_sniff(const std::uint8_t*, std::size_t);
int fuzz_bridge(const std::uint8_t*, std::size_t);
int fuzz_service_body(const std::uint8_t*, std::size_t);
}

namespace {

namespace fs = std::filesystem;
using Harness = int (*)(const std::uint8_t*, std::size_t);

struct Target {
  const char* name;
  Harness run;
};

const Target targets[] = {
    {"records", fuzz_records}, {"time", fuzz_time},     {"probe", fuzz_probe},
    {"oauth_callback", fuzz_oauth_callback},                {"sniff", fuzz_sniff},
    {"bridge", fuzz_bridge},   {"service_body", fuzz_service_body},
};

void feed(Harness run, const std::string& input) {
  run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) out.push_back(entry.path());
  return out;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Replay : public testing::TestWithParam<Target> {};

TEST_P(Replay, SeedsAndPastCrashesDecodeOrFailCleanly) {
  const auto seeds = filesIn(fs::path(QUORVEL_FUZZ_SEEDS) / GetParam().name);
  EXPECT_FALSE(seeds.empty()) << "no seeds for " << GetParam().name;
  for (const auto& file : seeds) {
    SCOPED_TRACE(file.string());
    feed(GetParam().run, contents(file));
  }
  for (const auto& file : filesIn(fs::path(QUORVEL_FUZZ_REGRESSIONS) / GetParam().name)) {
    SCOPED_TRACE(file.string());
    feed(GetParam().run, contents(file));
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

std::string nested(std::size_t depth, const std::string& open, const std::string& close, const std::string& inner) {
  std::string out;
  out.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

// Arrays and objects nested past, up to and far beyond the depth limit, in
// every place a JSON decoder takes them.
TEST(FuzzGenerated, DeepNestingIsRefusedOrReadWithoutCrashing) {
  for (std::size_t depth : {63u, 64u, 65u, 1000u, 100000u}) {
    SCOPED_TRACE(depth);
    for (const auto& value : {nested(depth, "[", "]", "1"), nested(depth, "{\"a\":", "}", "null")}) {
      for (char record : {0, 1, 18, 19}) feed(fuzz_records, std::string(1, record) + "{\"posts\":" + value + ",\"detail\":" + value + "}");
      feed(fuzz_bridge, "{\"op\":\"ScheduleContent\",\"args\":[{\"platforms\":{\"x\":" + value + "}}]}");
      feed(fuzz_bridge, "{\"op\":\"Login\",\"args\":" + value + "}");
      feed(fuzz_service_body, "{\"platforms\":" + value + "}");
      feed(fuzz_probe, "{\"streams\":" + value + ",\"format\":{\"tags\":" + value + "}}");
    }
  }
}

// A month of 20,000 posts (about 5 MB) and a listing of as many assets.
TEST(FuzzGenerated, HugeAnswersDecode) {
  std::string posts, assets;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i + 1);
    posts += (i ? "," : "") + std::string("{\"id\":") + n +
             ",\"caption\":\"A caption long enough to look like one, with #tags and an emoji \\ud83d\\ude00\","
             "\"platform\":\"instagram\",\"status\":\"scheduled\",\"scheduled_at\":\"2026-12-15T10:00:00.25+01:00\","
             "\"created_at\":\"2026-12-01T09:00:00Z\",\"updated_at\":\"2026-12-01T09:00:00Z\"}";
    assets += (i ? "," : "") + std::string("{\"id\":") + n +
              ",\"file_url\":\"http://127.0.0.1/storage/a.jpg\",\"asset_type\":\"image\",\"created_at\":\"2026-12-01T00:00:00Z\"}";
  }
  feed(fuzz_records, std::string(1, 0) + "{\"posts\":[" + posts + "],\"month\":\"2026-12\"}");
  feed(fuzz_records, std::string(1, 2) + "{\"count\":20000,\"results\":[" + assets + "]}");
  feed(fuzz_service_body, "{\"asset_ids\":[" + std::string(posts.size() / 8, '1') + "]}");
}

}  // namespace
