/*
 * Runs compressions through Tools and checks the returned size, the progress calls, the error text
 * and the exact ffmpeg command line. A test uses either the installed ffmpeg or a shell script put
 * in its place; ffprobe is the real one both times. SetUp points the tools at the installed
 * programs, and a test that wants the script calls useStandIn() before compress(), which re-points
 * the same Tools object. Percentages gather in the fixture's vector, while the script leaves its
 * arguments in a file that recordedArgs() reads back. The last tests check output names and JSON
 * without running anything.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "video/compress.hpp"
#include "video/ffmpeg.hpp"
#include "support/video_support.hpp"

namespace quorvel::video {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;

// GoogleTest builds a new fixture for each test, so the temporary folder and the progress list
// start empty. Within one test the list keeps growing over several compress() calls.
class CompressTest : public ::testing::Test {
 protected:
  Tools tools;
  quorvel::testing::TempDir dir;
  std::vector<double> progress;

  void SetUp() override { fx::useRealTools(tools); }

  // Fills in what the tests share: a stop token that never fires, a callback that stores the
  // percentages, and out.mp4 as the output. Zero for both sides means no box, and an empty bitrate
  // leaves the quality to crf.
  Result<CompressResult> compress(const std::string& clip, std::int64_t maxWidth, std::int64_t maxHeight,
                                  const std::string& bitrate = "", std::int64_t crf = 23) {
    return tools.Compress({}, [this](double percent) { progress.push_back(percent); }, fx::Clips::get(clip),
                          dir.file("out.mp4"), maxWidth, maxHeight, bitrate, crf);
  }

  // A stand-in ffmpeg beside the real ffprobe: it records its arguments,
  // copies the input to the output and then runs `body`.
  void useStandIn(const std::string& body = "") {
    std::string bin = dir.file("bin");
    fs::create_directories(bin);
    // Compress() probes its input before encoding, so the folder given to Init() needs a working
    // ffprobe as well.
    fs::create_symlink(fx::realTool("ffprobe"), bin + "/ffprobe");
    // The loop takes the argument after -i as the input and the last argument as the output. The
    // "file:" prefix is cut off because cp wants plain paths. The body runs after the copy, so a
    // body that exits with an error does so with a complete output file already there.
    fx::writeStandIn(bin + "/ffmpeg", R"(
printf '%s\n' "$@" > "$(dirname "$0")/args"
prev=; for arg in "$@"; do [ "$prev" = -i ] && in=$arg; prev=$arg; out=$arg; done
cp "${in#file:}" "${out#file:}"
)" + body);
    ASSERT_TRUE(tools.Init({bin, ""}));
  }
  std::vector<std::string> recordedArgs() {
    std::vector<std::string> args;
    // The script writes one argument per line, so empty arguments survive as empty strings, but
    // one containing a line break would come back as two.
    std::istringstream lines(fx::readFile(dir.file("bin/args")));
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    return args;
  }
};

TEST_F(CompressTest, ScalesIntoTheBoxAndReportsRisingProgress) {
  auto result = compress("uhd.mp4", 1920, 1200);
  ASSERT_TRUE(result) << result.error().message;
  // The width is the side that limits: 1920 wide at 16:9 gives a height of 1080, which is below
  // the 1200 allowed.
  EXPECT_EQ(result->OutputPath, dir.file("out.mp4"));
  EXPECT_EQ(result->Width, 1920);
  EXPECT_EQ(result->Height, 1080);
  EXPECT_NEAR(result->DurationS, 2.0, 0.1);
  auto size = static_cast<std::int64_t>(fs::file_size(dir.file("out.mp4")));
  EXPECT_EQ(result->FileSizeBytes, size);
  EXPECT_DOUBLE_EQ(result->FileSizeMB, static_cast<double>(size) / 1048576);

  // An empty list counts as sorted and has no front or back, so the test must stop here if nothing
  // was reported.
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GE(progress.front(), 0);
  EXPECT_LE(progress.back(), 100);
}

TEST_F(CompressTest, KeepsAPictureInsideTheBoxAndDropsMissingAudio) {
  auto result = compress("silent.mp4", 1920, 1200);
  ASSERT_TRUE(result) << result.error().message;
  // The picture is smaller than the box on both sides and must not be enlarged to fill it.
  EXPECT_EQ(result->Width, 1280);
  EXPECT_EQ(result->Height, 720);
  // Probes the written file itself, since the result carries neither the codec nor whether there
  // is sound.
  auto output = tools.Probe(result->OutputPath);
  ASSERT_TRUE(output);
  EXPECT_FALSE(output->HasAudio);
  EXPECT_EQ(output->Codec, "h264");
}

TEST_F(CompressTest, AZeroSecondInputSendsNoProgress) {
  auto still = tools.Probe(fx::Clips::get("still.png"));
  ASSERT_TRUE(still);
  // Without this check an empty progress list would prove nothing. A length of zero gives no total
  // to work out a percentage from.
  ASSERT_EQ(still->DurationS, 0);
  auto result = compress("still.png", 0, 0);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(progress.empty());
}

TEST_F(CompressTest, AFailedRunEndsWithTheTailOfFfmpegsErrors) {
  // The clip is valid and no box is set, so the unreadable bitrate is what makes the real ffmpeg
  // fail.
  auto result = compress("wide.mp4", 0, 0, "bogus");
  ASSERT_FALSE(result);
  const std::string& text = result.error().message;
  EXPECT_TRUE(text.starts_with("ffmpeg encoding failed: exit status ")) << text;
  // The first line holds the exit status; what follows its line break is the kept end of standard
  // error, at most 500 bytes.
  auto tail = text.substr(text.find('\n') + 1);
  EXPECT_LE(tail.size(), 500u);
  EXPECT_TRUE(tail.ends_with("Conversion failed!\n")) << tail;
}

TEST_F(CompressTest, FailureTailIsTheLast500BytesOfStandardError) {
  std::string longErrors;
  // Counting from 100 keeps the lines at 30 bytes each, 3600 in all. 500 is no multiple of 30, so
  // the expected tail starts in the middle of a line: its last 20 bytes and then 16 whole lines.
  // The second text is shorter than the limit and must come through whole.
  for (int i = 0; i < 120; ++i) longErrors += "line " + std::to_string(100 + i) + " of ffmpeg complaints\n";
  for (const std::string& errors : {longErrors, std::string("short complaint\n")}) {
    // The text sits in single quotes in the script, so it must not contain one itself.
    useStandIn("printf '%s' '" + errors + "' >&2\nexit 3\n");
    auto result = compress("silent.mp4", 0, 0);
    ASSERT_FALSE(result);
    std::string tail = errors.size() > 500 ? errors.substr(errors.size() - 500) : errors;
    EXPECT_EQ(result.error().message, "ffmpeg encoding failed: exit status 3\n" + tail);
    // useStandIn() creates the ffprobe link again in the next round, and create_symlink throws if
    // the name is taken.
    fs::remove_all(dir.file("bin"));
  }
}

TEST_F(CompressTest, ProgressFollowsOutTimeLinesAndStopsAt100) {
  // N/A yields no call, while a time in the middle of a line and before a carriage return still
  // counts. The two huge values, the second too big for 64 bits, together add a single entry of
  // 100. For a clip of exactly two seconds the list would be 25, 50, 100.
  useStandIn(
      "printf 'frame=1\\nout_time_us=N/A\\nout_time_us=500000\\nspeed=1x out_time_us=1000000\\r\\n"
      "out_time_us=99999999999\\nout_time_us=99999999999999999999\\nprogress=end\\n'\n");
  auto input = tools.Probe(fx::Clips::get("silent.mp4"));
  ASSERT_TRUE(input);
  // The length is cut to whole microseconds, and the expected values divide before multiplying by
  // 100. The doubles are compared exactly, so a different rounding or order here could fail the
  // test.
  auto total = static_cast<double>(static_cast<std::int64_t>(input->DurationS * 1'000'000));
  ASSERT_TRUE(compress("silent.mp4", 0, 0));
  EXPECT_EQ(progress, (std::vector<double>{500000 / total * 100, 1000000 / total * 100, 100}));
}

// One set of compress() inputs with the part of the command line that depends on them; the fixed
// arguments around it are added by the test.
struct ArgumentCase {
  const char* name;
  const char* clip;
  std::int64_t maxWidth, maxHeight;
  const char* bitrate;
  std::int64_t crf;
  std::vector<std::string> middle;  // between "-preset medium" and "-movflags"
};

// WithParamInterface adds GetParam() without a second Test base, which TestWithParam would bring
// in beside the one from CompressTest.
class CompressArgumentsTest : public CompressTest, public ::testing::WithParamInterface<ArgumentCase> {};

// The commas inside min() are escaped because a bare comma separates filters. Taking the smaller
// of box and picture prevents enlarging, and the pad rounds both sides up to even numbers: a
// height of 607 becomes ceil(607/2)*2 = 608.
const std::string kScale1080x1920 =
    "scale=min(1080\\,iw):min(1920\\,ih):force_original_aspect_ratio=decrease,pad=ceil(iw/2)*2:ceil(ih/2)*2";

TEST_P(CompressArgumentsTest, RunsFfmpegWithTheArgumentsInOrder) {
  const auto& c = GetParam();
  useStandIn();
  auto result = compress(c.clip, c.maxWidth, c.maxHeight, c.bitrate, c.crf);
  ASSERT_TRUE(result) << result.error().message;
  // The input is the file this program opened, handed over as a descriptor;
  // inputs are read as local files only.
  std::vector<std::string> expected = {"-protocol_whitelist", "file", "-i",      "file:/dev/fd/3", "-y",
                                       "-progress", "pipe:1", "-nostats", "-c:v", "libx264", "-preset", "medium"};
  expected.insert(expected.end(), c.middle.begin(), c.middle.end());
  expected.insert(expected.end(), {"-movflags", "+faststart", "file:" + dir.file("out.mp4")});
  // Comparing whole lists catches a missing, extra or misplaced argument, not just a wrong value.
  EXPECT_EQ(recordedArgs(), expected);
}

// A given bitrate replaces crf. Without one, crf values of 0 and -5 both turn into 23, while 28 is
// kept. A picture exactly as large as the box gets no filter, and a width limit of 0 switches
// scaling off even though a height limit is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompressArgumentsTest,
    ::testing::Values(
        ArgumentCase{"WorkedExample", "wide.mp4", 1080, 1920, "11M", 23,
                     {"-b:v", "11M", "-maxrate", "11M", "-bufsize", "11M", "-vf", kScale1080x1920, "-c:a", "aac",
                      "-b:a", "128k"}},
        ArgumentCase{"EmptyBitrateUsesCrf", "wide.mp4", 1080, 1920, "", 23,
                     {"-crf", "23", "-vf", kScale1080x1920, "-c:a", "aac", "-b:a", "128k"}},
        ArgumentCase{"InsideTheBoxIsNotScaled", "tall.mp4", 1080, 1920, "", 0,
                     {"-crf", "23", "-c:a", "aac", "-b:a", "128k"}},
        ArgumentCase{"ZeroWidthMeansNoScaling", "wide.mp4", 0, 1080, "", 28,
                     {"-crf", "28", "-c:a", "aac", "-b:a", "128k"}},
        ArgumentCase{"NoAudioAndNegativeCrf", "silent.mp4", 1920, 1200, "", -5, {"-crf", "23", "-an"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The last extension alone is removed, so "holiday.final.mov" keeps ".final". A name that starts
// with its only dot has nothing left before the suffix, and a trailing slash is ignored.
TEST(TempOutputPath, NamesTheFileInTheTemporaryFolder) {
  fs::path temp = fs::temp_directory_path();
  const std::pair<const char*, const char*> cases[] = {
      {"/clips/holiday.final.mov", "holiday.final_compressed.mp4"},
      {"/clips/holiday", "holiday_compressed.mp4"},
      {"clip.mp4", "clip_compressed.mp4"},
      {"/clips/.hidden", "_compressed.mp4"},
      {"/clips/dir/", "dir_compressed.mp4"},
  };
  for (const auto& [input, name] : cases) EXPECT_EQ(TempOutputPath(input), (temp / name).string()) << input;
  // Folder and extension play no part in the name, so different inputs can share one output path.
  EXPECT_EQ(TempOutputPath("/a/clip.mov"), TempOutputPath("/b/clip.mp4"));
}

TEST(CompressResult, IsSentWithItsKeys) {
  // The values go in by position: path, bytes, megabytes, width, height, seconds. Comparing the
  // dumped text also pins the order of the keys.
  CompressResult result{"/temp/a_compressed.mp4", 2097152, 2.0, 1920, 1080, 2.5};
  EXPECT_EQ(toJson(result).dump(),
            R"({"output_path":"/temp/a_compressed.mp4","file_size_bytes":2097152,"file_size_mb":2.0,)"
            R"("width":1920,"height":1080,"duration_s":2.5})");
}

}  // namespace
}  // namespace quorvel::video
