/*
 * Lets one process per session be the running instance and passes the arguments of later starts to
 * it. A named mutex decides who is first. A later start writes its arguments as one JSON array to
 * a named pipe, whose name includes the user's SID; the first start serves that pipe on a thread
 * of its own, one writer at a time, and gives each list it can read to a callback. Destroying the
 * server signals an event that ends the thread's waits, then joins it.
 */
#include "shell/window/windows/single_instance.hpp"

#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "common/json.hpp"
#include "system/windows_text.hpp"

namespace quorvel::shell {
namespace {

using namespace std::chrono_literals;

// How long a later start waits for the first one to begin serving its pipe
// (both may have been started at once), and how long the first one waits for
// a connected writer's message.
constexpr auto kReachWait = 5s;
constexpr DWORD kMessageWaitMs = 2000;

std::optional<std::vector<std::string>> readOpenList(std::string_view message) {
  // Parses without exceptions: one that escaped on the server's thread would end the program. Bad
  // JSON gives a discarded value instead.
  const Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<std::string> open;
  for (const auto& entry : parsed) {
    // Entries that are not strings are skipped and the rest kept: ["a.mp4", 7] gives just a.mp4.
    if (entry.is_string()) open.push_back(entry.get<std::string>());
  }
  return open;
}

}  // namespace

// ---- the mutex ----------------------------------------------------------------

Result<InstanceLock> InstanceLock::take(std::string_view name) {
  auto wide = system::widen("Local\\" + std::string(name));
  if (!wide) return std::unexpected(wide.error());
  // Nobody takes ownership of the mutex (FALSE); its existence alone is the sign. It lasts until
  // the last handle to it closes, so the InstanceLock must live as long as the instance.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wide->c_str());
  if (mutex == nullptr) return std::unexpected(system::windowsError("cannot make the instance mutex", ::GetLastError()));
  // The call also succeeds when the mutex exists already, and only the last error tells the two
  // cases apart. No other system call may come in between.
  return InstanceLock(mutex, ::GetLastError() != ERROR_ALREADY_EXISTS);
}

// The source is left with a null handle, so the mutex handle is closed once, by the new owner.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)), first_(other.first_) {}

InstanceLock::~InstanceLock() {
  if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

Result<std::string> instancePipeName(std::string_view name) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return std::unexpected(system::windowsError("cannot read this user's identity", ::GetLastError()));
  // The first query is expected to fail and only reports the size needed; a size still zero counts
  // as failure below.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  wchar_t* sid = nullptr;
  // The SID pointer points into `buffer`, which must therefore stay alive until the conversion to
  // text is done.
  const bool read = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
                    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
  // Saved before CloseHandle, which may change the last error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(token);
  if (!read) return std::unexpected(system::windowsError("cannot read this user's identity", error));
  std::string pipe = "\\\\.\\pipe\\" + std::string(name) + "-" + system::narrow(sid);
  ::LocalFree(sid);
  return pipe;
}

// ---- a later start --------------------------------------------------------------

Result<void> handOver(const std::string& pipeName, const std::vector<std::string>& open) {
  const auto failed = [](unsigned long code) {
    return std::unexpected(system::windowsError("cannot hand over to the running Quorvel", code));
  };
  const std::string message = dumpLenient(Json(open));
  // The same limit sizes the read buffer in readMessage, so a message that passes here fits there.
  if (message.size() > kMaxHandOverBytes)
    return fail("cannot hand over to the running Quorvel: more than 64 KiB of files and links");
  auto name = system::widen(pipeName);
  if (!name) return std::unexpected(name.error());

  const auto deadline = std::chrono::steady_clock::now() + kReachWait;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    // Identification only: the running instance may learn who writes, not
    // act as this process.
    pipe = ::CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    // Checked after a failed attempt, so there is at least one try. The wait can run past the 5
    // seconds: busy at 4.9 s, it may wait until 5.9 s and then tries one last time.
    if (std::chrono::steady_clock::now() >= deadline) return failed(error);
    if (error == ERROR_PIPE_BUSY) {
      ::WaitNamedPipeW(name->c_str(), 1000);  // another start is handing over
    } else if (error == ERROR_FILE_NOT_FOUND) {
      std::this_thread::sleep_for(50ms);  // the first start is still starting
    } else {
      return failed(error);
    }
  }
  DWORD written = 0;
  // The flush returns once the other end has read the bytes, so success means the message was
  // taken, not just buffered. It does not tell whether the list was accepted.
  const bool sent = ::WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
                    written == message.size() && ::FlushFileBuffers(pipe);
  const DWORD error = ::GetLastError();
  ::CloseHandle(pipe);
  if (!sent) return failed(error);
  return {};
}

// ---- the running instance ---------------------------------------------------------

struct HandOverServer::Impl {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE stopped = nullptr;  // set when the server is destroyed
  HANDLE io = nullptr;       // the pending operation's completion
  // Runs on the server's thread, so whatever it captures must outlive the server. In RunWindow,
  // `opens` is declared before the server and so destroyed after it.
  Receive receive;
  std::thread thread;

  ~Impl() {
    if (thread.joinable()) {
      ::SetEvent(stopped);
      // The thread uses all three handles, so they may be closed only after the join.
      thread.join();
    }
    for (HANDLE handle : {pipe, stopped, io}) {
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
  }

  enum class Wait { Done, Failed, Stopped };

  // Waits for an overlapped operation, cancelling it on stop or time-out.
  Wait finish(OVERLAPPED& operation, DWORD timeoutMs, DWORD& bytes) {
    // When both are signalled the lower index wins, so a completed operation is reported as such
    // even during a stop.
    const HANDLE events[] = {operation.hEvent, stopped};
    const DWORD woke = ::WaitForMultipleObjects(2, events, FALSE, timeoutMs);
    // Otherwise the operation is cancelled and then waited for: until it is over, the system may
    // still write to the caller's OVERLAPPED and buffer, which are locals.
    if (woke == WAIT_OBJECT_0) return ::GetOverlappedResult(pipe, &operation, &bytes, FALSE) ? Wait::Done : Wait::Failed;
    ::CancelIoEx(pipe, &operation);
    ::GetOverlappedResult(pipe, &operation, &bytes, TRUE);
    return woke == WAIT_OBJECT_0 + 1 ? Wait::Stopped : Wait::Failed;
  }

  // Waits for a writer; false on stop.
  bool connect() {
    for (;;) {
      OVERLAPPED operation{};
      operation.hEvent = io;
      ::ResetEvent(io);
      if (::ConnectNamedPipe(pipe, &operation)) return true;
      const DWORD error = ::GetLastError();
      // The writer connected before this call. No operation is pending then and `io` is not
      // signalled, so waiting for it would hang.
      if (error == ERROR_PIPE_CONNECTED) return true;
      if (error == ERROR_IO_PENDING) {
        DWORD bytes = 0;
        const Wait waited = finish(operation, INFINITE, bytes);
        if (waited == Wait::Stopped) return false;
        if (waited == Wait::Done) return true;
      }
      // A writer that came and went already: ready the pipe for the next.
      ::DisconnectNamedPipe(pipe);
      // A connect that fails at once never reaches finish(), so the stop has to be checked here
      // too.
      if (::WaitForSingleObject(stopped, 0) == WAIT_OBJECT_0) return false;
    }
  }

  // The writer's one message; nothing when it is too large, or does not come
  // in time.
  std::optional<std::string> readMessage() {
    std::string message(kMaxHandOverBytes, '\0');
    OVERLAPPED operation{};
    operation.hEvent = io;
    ::ResetEvent(io);
    DWORD bytes = 0;
    // In message mode one read returns one whole write, so no length prefix or loop is needed.
    if (!::ReadFile(pipe, message.data(), static_cast<DWORD>(message.size()), &bytes, &operation)) {
      if (::GetLastError() != ERROR_IO_PENDING) return std::nullopt;  // ERROR_MORE_DATA: too large
      // A stop ends up here as well; `stopped` stays set, so a later wait in connect() sees it.
      if (finish(operation, kMessageWaitMs, bytes) != Wait::Done) return std::nullopt;
    }
    message.resize(bytes);
    return message;
  }

  void serve() {
    while (connect()) {
      const auto message = readMessage();
      ::DisconnectNamedPipe(pipe);
      // An unreadable message costs only that writer its request; the loop goes on. The disconnect
      // above comes first on either path, because the pipe cannot take another client without it.
      if (!message) continue;
      if (auto open = readOpenList(*message)) receive(std::move(*open));
    }
  }
};

HandOverServer::HandOverServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
HandOverServer::~HandOverServer() = default;

Result<std::unique_ptr<HandOverServer>> HandOverServer::start(const std::string& pipeName, Receive receive) {
  auto name = system::widen(pipeName);
  if (!name) return std::unexpected(name.error());
  // Owns the handles from here on, so each early return below closes what was opened.
  auto impl = std::make_unique<Impl>();
  impl->receive = std::move(receive);
  // The first instance of this name only: a pipe someone made before us is
  // not ours to serve.
  impl->pipe = ::CreateNamedPipeW(name->c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                  0, static_cast<DWORD>(kMaxHandOverBytes), 0, nullptr);
  if (impl->pipe == INVALID_HANDLE_VALUE)
    return std::unexpected(system::windowsError("cannot serve the instance pipe", ::GetLastError()));
  // Manual-reset, so a stop stays visible to each later wait.
  impl->stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl->io = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (impl->stopped == nullptr || impl->io == nullptr)
    return std::unexpected(system::windowsError("cannot serve the instance pipe", ::GetLastError()));
  // Started last, since serve() uses the handles and `receive` at once. The raw pointer stays
  // valid when `impl` moves into the server, as the Impl itself stays in place.
  impl->thread = std::thread([raw = impl.get()] { raw->serve(); });
  return std::unique_ptr<HandOverServer>(new HandOverServer(std::move(impl)));
}

}  // namespace quorvel::shell
