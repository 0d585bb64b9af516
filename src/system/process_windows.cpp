// The Windows process runner: CreateProcessW without a shell, standard
// output and error through pipes, no console window, and every child in a job
// object that kills the whole tree (ffmpeg and whatever it starts) when it is
// closed: when the call ends, is cancelled, times out, or this program ends.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "system/executable_search.hpp"
#include "system/process.hpp"
#include "system/process_output.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {
namespace {

// What a killed child's exit code reads as, and the signal the layers above
// know for "killed".
constexpr UINT kKilledExitCode = 137;
constexpr int kKilledSignal = 9;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

struct Pipe {
  Handle read, write;  // the write end is the one the child inherits
};

Result<Pipe> makePipe() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return std::unexpected(windowsError("pipe", ::GetLastError()));
  Pipe pipe{Handle(read), Handle(write)};
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

Result<Handle> openNul(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle nul(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  if (!nul) return std::unexpected(windowsError("NUL", ::GetLastError()));
  return nul;
}

// A program named by a path is taken as named; a bare name is looked up in
// the absolute folders of PATH only, never in the working folder, with the
// suffixes of PATHEXT.
Result<std::wstring> locate(const std::string& program) {
  if (program.empty()) return fail(program + ": no such file or directory");
  const bool named = program.find_first_of("\\/:") != std::string::npos;
  auto found = named ? runnableFile(program) : searchPath(program, searchPathVariable());
  if (!found) return fail(program + ": no such file or directory");
  auto wide = widen(*found);
  if (!wide) return wrap(program, wide.error());
  return *wide;
}

bool isBatchFile(const std::wstring& path) {
  const auto dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring suffix = path.substr(dot);
  for (auto& c : suffix) c = static_cast<wchar_t>(std::towlower(c));
  return suffix == L".bat" || suffix == L".cmd";
}

// One argument as the C runtime's parser reads it back: in quotes when it
// holds a blank or a quote or is empty, backslashes doubled before a quote.
void appendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The application to start and its command line. A batch file runs in
// cmd.exe, whose own parsing would act on & | < > ^ % ! and quotes in an
// argument; such arguments are refused for it rather than escaped.
Result<std::pair<std::wstring, std::wstring>> commandFor(const ProcessSpec& spec) {
  auto program = locate(spec.program);
  if (!program) return std::unexpected(program.error());
  std::vector<std::wstring> args;
  for (const auto& arg : spec.args) {
    auto wide = widen(arg);
    if (!wide) return wrap(spec.program, wide.error());
    args.push_back(std::move(*wide));
  }
  if (!isBatchFile(*program)) {
    std::wstring line;
    appendArgument(line, *program);
    for (const auto& arg : args) appendArgument(line, arg);
    return std::pair{*program, line};
  }
  std::wstring shell = environmentValue(L"ComSpec");
  if (shell.empty()) shell = L"C:\\Windows\\System32\\cmd.exe";
  std::wstring inner = L"\"" + *program + L"\"";
  for (const auto& arg : args) {
    if (arg.find_first_of(L"&|<>^%!\"()\r\n") != std::wstring::npos)
      return fail(spec.program + ": an argument holds a character a batch file cannot be given safely");
    inner += L' ';
    inner += arg.empty() || arg.find_first_of(L" \t") != std::wstring::npos ? L"\"" + arg + L"\"" : arg;
  }
  return std::pair{shell, L"cmd.exe /d /s /c \"" + inner + L"\""};
}

// Only the handles in `inherited` reach the child, whatever else of ours is
// inheritable at that moment on another thread.
class StartupInfo {
 public:
  explicit StartupInfo(std::vector<HANDLE> inherited, HANDLE in, HANDLE out, HANDLE err)
      : inherited_(std::move(inherited)) {
    info_.StartupInfo.cb = sizeof info_;
    info_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info_.StartupInfo.hStdInput = in;
    info_.StartupInfo.hStdOutput = out;
    info_.StartupInfo.hStdError = err;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (::InitializeProcThreadAttributeList(list, 1, 0, &size) &&
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_.data(),
                                    inherited_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      info_.lpAttributeList = list;
    }
  }
  StartupInfo(const StartupInfo&) = delete;
  StartupInfo& operator=(const StartupInfo&) = delete;
  ~StartupInfo() {
    if (info_.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(info_.lpAttributeList);
  }
  STARTUPINFOEXW* get() { return &info_; }

 private:
  std::vector<HANDLE> inherited_;
  std::vector<char> storage_;
  STARTUPINFOEXW info_{};
};

struct Started {
  Handle process;
  Handle thread;  // suspended until the child is in its job
};

Result<Started> start(const ProcessSpec& spec, HANDLE in, HANDLE out, HANDLE err, DWORD flags) {
  auto command = commandFor(spec);
  if (!command) return std::unexpected(command.error());
  auto& [application, line] = *command;
  std::vector<HANDLE> inherited{in, out};
  if (err != out) inherited.push_back(err);
  StartupInfo startup(std::move(inherited), in, out, err);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line.
  std::vector<wchar_t> mutableLine(line.begin(), line.end());
  mutableLine.push_back(L'\0');
  if (!::CreateProcessW(application.c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                        flags | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                            (startup.get()->lpAttributeList != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0),
                        nullptr, nullptr, &startup.get()->StartupInfo, &info)) {
    const DWORD code = ::GetLastError();
    return std::unexpected(windowsError(spec.program, code));
  }
  return Started{Handle(info.hProcess), Handle(info.hThread)};
}

// A job that kills everything in it when its last handle closes, this
// program's own end included.
Result<Handle> makeJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return std::unexpected(windowsError("job object", ::GetLastError()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return std::unexpected(windowsError("job object", ::GetLastError()));
  return job;
}

// Chunks of standard output and error, read on threads of their own (pipes
// cannot be waited on together), handed to the thread that called runProcess.
class Streams {
 public:
  enum Kind { kOut, kErr };

  void read(Kind kind, HANDLE pipe) {
    char buffer[16 * 1024];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      std::lock_guard lock(mu_);
      chunks_.emplace_back(kind, std::string(buffer, n));
      changed_.notify_one();
    }
    std::lock_guard lock(mu_);
    --open_;
    changed_.notify_one();
  }

  void stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    changed_.notify_one();
  }

  enum class Wake { Data, Closed, Stopped, TimedOut };
  // Waits for a chunk, the end of both streams, the stop, or the deadline.
  Wake next(std::optional<std::chrono::steady_clock::time_point> deadline, std::deque<std::pair<Kind, std::string>>& into) {
    std::unique_lock lock(mu_);
    auto ready = [&] { return stopped_ || !chunks_.empty() || open_ == 0; };
    if (deadline) {
      if (!changed_.wait_until(lock, *deadline, ready)) return Wake::TimedOut;
    } else {
      changed_.wait(lock, ready);
    }
    if (stopped_) return Wake::Stopped;
    if (!chunks_.empty()) {
      into.swap(chunks_);
      return Wake::Data;
    }
    return Wake::Closed;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::pair<Kind, std::string>> chunks_;
  int open_ = 2;
  bool stopped_ = false;
};

using output::LineSplitter;
using output::Tail;

}  // namespace

std::string passedFilePath(const RegularFile& file) { return file.samePath(); }

std::string ProcessOutcome::describe() const {
  if (timedOut) return "timed out";
  if (signal != 0) return "signal: killed";
  return "exit status " + std::to_string(exitCode);
}

std::expected<ProcessOutcome, StartError> runProcess(const ProcessSpec& spec, std::stop_token stop,
                                                     const LineHandler& onStdoutLine) {
  using Stage = StartError::Stage;
  auto out = makePipe();
  if (!out) return std::unexpected(StartError{Stage::Pipe, out.error()});
  auto err = makePipe();
  if (!err) return std::unexpected(StartError{Stage::Pipe, err.error()});
  auto in = openNul(GENERIC_READ);
  if (!in) return std::unexpected(StartError{Stage::Pipe, in.error()});
  auto job = makeJob();
  if (!job) return std::unexpected(StartError{Stage::Spawn, job.error()});

  if (stop.stop_requested()) return std::unexpected(StartError{Stage::Spawn, Error{"cancelled"}});
  // Suspended until it is in the job, so nothing it starts escapes.
  auto child = start(spec, in->get(), out->write.get(), err->write.get(), CREATE_SUSPENDED);
  if (!child) return std::unexpected(StartError{Stage::Spawn, child.error()});
  if (!::AssignProcessToJobObject(job->get(), child->process.get())) {
    const DWORD code = ::GetLastError();
    ::TerminateProcess(child->process.get(), kKilledExitCode);
    ::WaitForSingleObject(child->process.get(), INFINITE);
    return std::unexpected(StartError{Stage::Spawn, windowsError(spec.program, code)});
  }
  ::ResumeThread(child->thread.get());
  child->thread.reset();
  out->write.reset();
  err->write.reset();
  in->reset();

  ProcessOutcome outcome;
  Tail stderrTail(spec.stderrTailBytes);
  bool killed = false;
  auto kill = [&] {
    ::TerminateJobObject(job->get(), kKilledExitCode);
    killed = true;
  };
  Streams streams;
  {
    // Whichever way this block is left (an exception from the line handler
    // included), the job is killed first, so the pipes close and the readers end.
    std::jthread outReader([&] { streams.read(Streams::kOut, out->read.get()); });
    std::jthread errReader([&] { streams.read(Streams::kErr, err->read.get()); });
    struct KillOnExit {
      HANDLE job;
      bool armed = true;
      ~KillOnExit() {
        if (armed) ::TerminateJobObject(job, kKilledExitCode);
      }
    } killOnExit{job->get()};
    std::stop_callback onStop(stop, [&streams] { streams.stop(); });

    std::optional<LineSplitter> lines;
    if (onStdoutLine) lines.emplace(onStdoutLine, stop);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (spec.timeout.count() > 0) deadline = std::chrono::steady_clock::now() + spec.timeout;

    std::deque<std::pair<Streams::Kind, std::string>> chunks;
    for (bool open = true; open;) {
      switch (streams.next(deadline, chunks)) {
        case Streams::Wake::Stopped:
          kill();
          outcome.cancelled = true;
          open = false;
          break;
        case Streams::Wake::TimedOut:
          kill();
          outcome.timedOut = true;
          open = false;
          break;
        case Streams::Wake::Closed:
          open = false;
          break;
        case Streams::Wake::Data:
          for (auto& [kind, data] : chunks) {
            if (kind == Streams::kErr) stderrTail.append(data);
            else if (lines) lines->feed(data);
            else outcome.stdoutText.append(data);
          }
          chunks.clear();
          break;
      }
    }
    // Both streams ended: the child may still run; wait for it as long as
    // the stop and the deadline allow.
    while (!killed) {
      DWORD wait = INFINITE;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        wait = left.count() > 0 ? static_cast<DWORD>(std::min<std::int64_t>(left.count(), 1000)) : 0;
      } else {
        wait = 100;
      }
      if (::WaitForSingleObject(child->process.get(), wait) == WAIT_OBJECT_0) break;
      if (stop.stop_requested()) {
        kill();
        outcome.cancelled = true;
      } else if (deadline && std::chrono::steady_clock::now() >= *deadline) {
        kill();
        outcome.timedOut = true;
      }
    }
    if (lines && !outcome.cancelled) lines->finish();
    killOnExit.armed = false;  // the child ended by itself, or was killed; what it started ends below
  }
  // Anything the child left running ends with it.
  ::TerminateJobObject(job->get(), kKilledExitCode);
  ::WaitForSingleObject(child->process.get(), INFINITE);
  DWORD code = 0;
  if (killed) {
    outcome.signal = kKilledSignal;
  } else if (::GetExitCodeProcess(child->process.get(), &code)) {
    outcome.exitCode = static_cast<int>(code);
  } else {
    outcome.exitCode = -1;
  }
  outcome.stderrTail = stderrTail.take();
  return outcome;
}

Result<void> startDetached(const ProcessSpec& spec) {
  auto in = openNul(GENERIC_READ);
  if (!in) return std::unexpected(in.error());
  auto out = openNul(GENERIC_WRITE);
  if (!out) return std::unexpected(out.error());
  // Not in a job: it outlives this program, and nothing waits for it.
  auto started = start(spec, in->get(), out->get(), out->get(), CREATE_NEW_PROCESS_GROUP);
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace quorvel::system
