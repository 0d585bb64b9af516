#pragma once
// The one way this program runs another: directly (no shell), with standard
// input from /dev/null, no descriptor of ours but those asked for, default
// signal dispositions and an empty signal mask.
//
// `runProcess` waits for the program to end. Standard output is handed over
// line by line, or kept whole when no line handler is given; standard error
// is kept only as a bounded tail. When the stop token fires or the ProcessSpec's
// timeout passes, the child is killed at once and reaped: nothing it started outlives the call, and no
// zombie is left behind.
//
// `startDetached` starts a program that is not waited for (a browser): its
// output goes nowhere, it gets a process group of its own, and it is reaped
// in the background.
//
// The interface is platform-neutral; process_posix.cpp is the POSIX
// implementation (posix_spawn, pipes, poll).
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "system/regular_file.hpp"

namespace quorvel::system {

struct ProcessSpec {
  std::string program;            // a path, or a bare name looked up on PATH
  std::vector<std::string> args;  // the arguments after the program's own name
  std::size_t stderrTailBytes = 64 * 1024;  // how much of the end of standard error is kept
  // A descriptor of ours the child gets as its `kPassedFd`, where it can open
  // it again by the path `kPassedFdPath`; -1 for none.
  int passedFd = -1;
  // The child is killed when it runs longer; zero for no limit.
  std::chrono::milliseconds timeout{0};
};

inline constexpr int kPassedFd = 3;
inline constexpr const char* kPassedFdPath = "/dev/fd/3";

// The path by which a child started with `passedFd = file.descriptor()` reads
// that file: kPassedFdPath where a descriptor can be handed over. Windows
// programs take no descriptors of ours, so there it is the file's own current
// path (`samePath()`): still what was opened and checked, whatever its old
// path names by now.
std::string passedFilePath(const RegularFile& file);

struct ProcessOutcome {
  int exitCode = 0;        // meaningful when `signal` is 0
  int signal = 0;          // the signal that ended the child; 0 when it exited
  bool cancelled = false;  // the stop token fired and the child was killed
  bool timedOut = false;   // it ran past its ProcessSpec's timeout and was killed
  std::string stdoutText;  // all of standard output, when no line handler was given
  std::string stderrTail;  // the last `stderrTailBytes` of standard error

  bool succeeded() const { return signal == 0 && exitCode == 0; }
  // How the child ended: "exit status 1", "signal: killed", "timed out".
  std::string describe() const;
};

// Why a program could not be run at all.
struct StartError {
  enum class Stage {
    Pipe,   // the pipes to the child could not be made
    Spawn,  // the child could not be started (or the token had already fired)
  };
  Stage stage;
  Error cause;
};

// Called with each line of standard output, without its line break, on the
// thread that called runProcess.
using LineHandler = std::function<void(std::string_view line)>;

std::expected<ProcessOutcome, StartError> runProcess(const ProcessSpec& spec, std::stop_token stop,
                                                     const LineHandler& onStdoutLine = {});

// Starts the program and returns at once; the error says why it could not
// start ("<program>: no such file or directory").
Result<void> startDetached(const ProcessSpec& spec);

}  // namespace quorvel::system
