// The window's ready signal, on a display of its own (Xvfb): the program
// prints one READY line once the page's first view has painted and leaves by
// itself when told to; a page that cannot be ready in time fails the run.
//
// QUORVEL_BIN comes from the build.
#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"
#include "shell/window/display/program_display.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvel::testing;

long long realtimeNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (const char c : text) {
    if (c != '\n') line += c;
    else out.push_back(std::exchange(line, ""));
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

class ReadySignal : public ProgramOnOwnDisplay {
 protected:
  struct Run {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string out, err;
  };

  // Runs the program to its end; what it printed on standard output and error.
  Run run(std::vector<std::string> args, const Environment& extra = {}) {
    auto env = env_;
    env.insert(extra.begin(), extra.end());
    args.insert(args.begin(), QUORVEL_BIN);
    const std::string log = tmp_.file("quorvel.log");
    fs::remove(log);
    Child program(args, env, log, /*pipeOutput=*/true);
    Run result;
    // Up to the end of its output: the program prints no empty lines.
    for (std::string line; !(line = program.firstLine()).empty();) result.out += line + "\n";
    if (const auto status = program.waitFor(kPatience); status && WIFEXITED(*status)) {
      result.status = WEXITSTATUS(*status);
    }
    result.err = readFile(log);
    return result;
  }

};

TEST_F(ReadySignal, PrintsOneReadyLineAndQuitsByItself) {
  const auto before = realtimeNs();
  const Run ran = run({"--bench-ready", "--quit-after=500"});
  const auto after = realtimeNs();

  EXPECT_EQ(ran.status, 0) << ran.err;
  const auto printed = lines(ran.out);
  ASSERT_EQ(printed.size(), 1u) << ran.out << ran.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(printed[0], match, std::regex(R"(READY real_ns=(\d+) tti_ms=(\d+))"))) << printed[0];
  const long long readyNs = std::stoll(match[1]);
  const long long ttiMs = std::stoll(match[2]);
  // Said while the program ran, at least half a second before it ended.
  EXPECT_GT(readyNs, before);
  EXPECT_LT(readyNs, after - 500'000'000LL);
  // Counted from the program's own start: not before this test started it.
  EXPECT_GT(ttiMs, 0);
  EXPECT_LE(ttiMs, (readyNs - before) / 1'000'000 + 20);  // the kernel counts starts in 10 ms ticks
}

TEST_F(ReadySignal, TheEnvironmentTurnsItOnAndAStepsScriptReportsSteps) {
  const std::string steps = tmp_.file("steps.js");
  {
    std::ofstream(steps) << "window.webkit.messageHandlers.quorvelBench.postMessage('step:loaded page');\n";
  }
  const Run ran = run({"--bench-steps=" + steps, "--quit-after=0"}, {{"QUORVEL_BENCH", "1"}});

  EXPECT_EQ(ran.status, 0) << ran.err;
  const auto printed = lines(ran.out);
  ASSERT_EQ(printed.size(), 2u) << ran.out << ran.err;
  EXPECT_TRUE(std::regex_match(printed[0], std::regex(R"(STEP loaded_page real_ns=\d+)"))) << printed[0];
  EXPECT_TRUE(printed[1].starts_with("READY real_ns=")) << printed[1];
}

TEST_F(ReadySignal, APageNotReadyInTimeFailsTheRun) {
  const Run ran = run({"--bench-ready", "--timeout=1"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("Error: the page was not ready within 1 ms\n"), std::string::npos) << ran.err;
}

TEST_F(ReadySignal, BadValuesAreRefused) {
  for (const std::string arg : {"--quit-after=soon", "--timeout=-5", "--bench-steps="}) {
    const Run ran = run({arg});
    EXPECT_EQ(ran.status, 2) << arg;
    EXPECT_EQ(ran.out, "") << arg;
    EXPECT_TRUE(ran.err.starts_with("Error: ")) << arg << ": " << ran.err;
  }
  const Run served = run({"--serve", "--bench-ready"});
  EXPECT_EQ(served.status, 2);
  EXPECT_NE(served.err.find("Error: --bench-ready works with the window only"), std::string::npos) << served.err;
}

}  // namespace
