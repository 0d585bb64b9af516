/*
 * Finds ffmpeg and ffprobe once, at construction, and runs them as child processes to make
 * thumbnails, measure pictures and produce demo clips. Each media method builds an argument list,
 * hands it to runProcess and judges the outcome by the exit code and by the files or text left
 * behind; without its tool it gives false or nullopt at once. runProcess reads the child's output
 * on the calling thread while a second thread enforces the limit.
 */
#include "tools.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>

extern char** environ;

namespace quorvel::service {

namespace fs = std::filesystem;

std::optional<fs::path> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / name;
    // A directory can pass the X_OK test too, so the regular-file test is needed as well. The
    // first match in PATH order wins.
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::seconds limit) {
  ProcessResult result;
  int pipeFds[2];
  // Close-on-exec keeps the pipe's own descriptors out of spawned programs; the copy that dup2
  // puts on descriptor 1 does not inherit the flag. A write end left open elsewhere would keep the
  // read loop from seeing the end.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The service blocks its stop signals in every thread; the child starts
  // with none blocked, as a program expects.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  result.started = true;

  // Read the output on this thread while a watchdog enforces the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::atomic<bool> finished{false};
  // Killing the child closes its end of the pipe, which releases the read below. The 20 ms poll
  // means the join can add about that much to a run.
  std::thread watchdog([&] {
    while (!finished.load()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Past about 1 MiB the output is dropped but still read; otherwise the pipe would fill and the
    // child would block on its writes.
    if (result.output.size() < (1 << 20)) result.output.append(buf, size_t(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  finished = true;
  watchdog.join();
  // A child ended by a signal leaves exitCode at -1, so callers testing for 0 see a timeout as a
  // failure.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

MediaTools::MediaTools() : ffmpeg_(findOnPath("ffmpeg")), ffprobe_(findOnPath("ffprobe")) {}

bool MediaTools::videoThumbnail(const fs::path& video, const fs::path& jpeg) const {
  if (!ffmpeg_) return false;
  // The width is capped but not enlarged: 1920x1080 becomes 480x270, while a video 320 wide stays
  // 320. The -2 derives the height from the ratio and keeps it even.
  const auto r = runProcess({ffmpeg_->string(), "-nostdin", "-hide_banner", "-loglevel", "error",
                             "-y", "-i", video.string(), "-frames:v", "1", "-vf",
                             "scale='min(480,iw)':-2", "-f", "image2", "-c:v", "mjpeg",
                             jpeg.string()},
                            std::chrono::seconds(60));
  return r.exitCode == 0 && fs::exists(jpeg) && fs::file_size(jpeg) > 0;
}

std::optional<std::pair<int, int>> MediaTools::pictureSize(const fs::path& file) const {
  if (!ffprobe_) return std::nullopt;
  const auto r = runProcess({ffprobe_->string(), "-v", "error", "-select_streams", "v:0",
                             "-show_entries", "stream=width,height", "-of", "csv=p=0:s=x",
                             file.string()},
                            std::chrono::seconds(30));
  if (r.exitCode != 0) return std::nullopt;
  int width = 0, height = 0;
  if (std::sscanf(r.output.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
    return std::nullopt;
  return std::pair{width, height};
}

bool MediaTools::makeDemoClip(const fs::path& mp4, const fs::path& jpeg, int width, int height,
                              int seconds, const std::string& pattern) const {
  if (!ffmpeg_) return false;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string duration = std::to_string(seconds);
  // The size joins the pattern's own options with a colon, or starts the option list with an
  // equals sign: "testsrc2" at 640x360 for 3 seconds becomes
  // "testsrc2=size=640x360:rate=25:duration=3".
  const auto r = runProcess(
      {ffmpeg_->string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
       "-i", pattern + (pattern.find('=') == std::string::npos ? "=" : ":") + "size=" + size + ":rate=25:duration=" + duration, "-f", "lavfi", "-i",
       "sine=frequency=440:duration=" + duration, "-c:v", "libx264", "-preset", "ultrafast",
       "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart",
       mp4.string(), "-map", "0:v", "-frames:v", "1", "-f", "image2", "-c:v", "mjpeg", jpeg.string()},
      std::chrono::seconds(60));
  return r.exitCode == 0 && fs::exists(mp4) && fs::exists(jpeg);
}

std::string aspectRatio(int width, int height) {
  if (width <= 0 || height <= 0) return "";
  struct Known {
    int w, h;
  };
  static constexpr Known kKnown[] = {{1, 1}, {16, 9}, {9, 16}, {4, 5}, {5, 4}, {4, 3}, {3, 4}, {3, 2}, {2, 3}, {21, 9}};
  const double ratio = double(width) / height;
  // Within 1% counts as the usual ratio, since encoders round sizes: 1366x768 gives "16:9", not
  // its exact 683:384. With no match the ratio is reduced, so 1000x300 gives "10:3".
  for (const auto& k : kKnown)
    if (std::abs(ratio - double(k.w) / k.h) < 0.01 * ratio)
      return std::to_string(k.w) + ":" + std::to_string(k.h);
  const int g = std::gcd(width, height);
  return std::to_string(width / g) + ":" + std::to_string(height / g);
}

}  // namespace quorvel::service
