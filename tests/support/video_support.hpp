#pragma once
// Shared by the video tests: small real clips made with ffmpeg's lavfi
// sources on first use, stand-in tool scripts, and a look at this process's
// children.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "system/process.hpp"
#include "video/ffmpeg.hpp"

namespace quorvel::video::fixtures {

namespace fs = std::filesystem;

// The real tools, as the program would find them.
inline std::string realTool(const std::string& name) {
  auto found = findBinary(name, SearchPlaces{"", std::getenv("PATH") ? std::getenv("PATH") : ""});
  return found ? *found : std::string();
}

// Points the tools at the real ffmpeg and ffprobe.
inline void useRealTools(Tools& tools) {
  ASSERT_TRUE(tools.Init(SearchPlaces{"", std::getenv("PATH")})) << "ffmpeg and ffprobe must be installed";
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// A shell script standing in for a tool; `body` follows the shebang line.
inline void writeStandIn(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body, fs::perms::owner_all);
}

// Tiny clips, each made once per test process when first asked for.
class Clips {
 public:
  // name -> ffmpeg arguments producing it (the output path is appended).
  static const std::map<std::string, std::vector<std::string>>& recipes() {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"wide.mp4", {"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=2:duration=2", "-f", "lavfi", "-i",
                      "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                      "aac", "-shortest"}},
        {"silent.mp4", {"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=2:duration=2", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p"}},
        {"tall.mp4", {"-f", "lavfi", "-i", "testsrc=size=1080x1920:rate=2:duration=2", "-f", "lavfi", "-i",
                      "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                      "aac", "-shortest"}},
        {"uhd.mp4", {"-f", "lavfi", "-i", "testsrc=size=3840x2160:rate=1:duration=2", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p"}},
        {"still.png", {"-f", "lavfi", "-i", "color=c=blue:size=320x240", "-frames:v", "1"}},
    };
    return table;
  }

  static std::string get(const std::string& name) {
    static quorvel::testing::TempDir dir;
    std::string path = dir.file(name);
    if (fs::exists(path)) return path;
    std::vector<std::string> args = {"-v", "error", "-y"};
    if (name == "cover.mp4") {
      // The wide clip with a picture as a second video stream, as music and
      // phone apps store cover art.
      args.insert(args.end(), {"-i", get("wide.mp4"), "-i", get("still.png"), "-map", "0", "-map", "1", "-c", "copy",
                               "-c:v:1", "png", "-disposition:v:1", "attached_pic"});
    } else {
      const auto& recipe = recipes().at(name);
      args.insert(args.end(), recipe.begin(), recipe.end());
    }
    args.push_back(path);
    auto run = system::runProcess({realTool("ffmpeg"), args}, {});
    EXPECT_TRUE(run && run->succeeded()) << "making " << name << ": " << (run ? run->stderrTail : run.error().cause.message);
    return path;
  }
};

struct ProcInfo {
  int pid;
  std::string name;
};

// The processes whose parent is this one, zombies included.
inline std::vector<ProcInfo> children() {
  std::vector<ProcInfo> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = readFile(entry.path() / "stat");
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) found.push_back({std::stoi(pid), stat.substr(open + 1, close - open - 1)});
  }
  return found;
}

inline std::size_t openFdCount() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

}  // namespace quorvel::video::fixtures
