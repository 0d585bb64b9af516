#pragma once
// The desktop transport of the operation table, independent of the web view
// that carries it (WebKitGTK here; WebView2 would reuse it as it is).
//
// The page posts a JSON text {"op": name, "args": [...]} and gets back a JSON
// text {"result": value} or {"error": text}. Every call runs on a thread of
// its own, since a call may block for minutes (browser sign-in, video
// compression); its reply goes back through the `post` function, which the
// shell makes run on its UI thread. Events go to the page as a script that
// calls window.__quorvelEmit(name, items).
//
// Browser mode serves its calls from a bounded pool instead. There any local
// process that finds the port may open connections, and each one, event
// streams included, holds a thread, so their number must have a limit. Here
// calls come only from the window's own page, a few at a time, and none may
// wait behind a long one for a free thread; the shell waits for them at its
// end by turning its main loop (running(), setOnThreadEnded).
//
// Calls are held until `open()`: the shell opens the bridge once the App's
// startup has restored the session, so the page's first questions
// (IsAuthenticated and the like) see the restored state.
//
// Each call's name goes to the call trace as it returns (diagnostics/traces.hpp).
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/operations.hpp"
#include "common/json.hpp"

namespace quorvel::shell {

class DesktopBridge {
 public:
  using Task = std::function<void()>;
  // Runs a task on the UI thread.
  using Post = std::function<void(Task)>;
  // Hands a reply text to the page; called on the UI thread.
  using Reply = std::function<void(std::string json)>;

  DesktopBridge(const app::OperationTable& operations, Post post);
  DesktopBridge(const DesktopBridge&) = delete;
  DesktopBridge& operator=(const DesktopBridge&) = delete;
  // Waits for calls still running.
  ~DesktopBridge();

  // A message from the page. Malformed messages are answered at once.
  void handle(std::string_view message, Reply reply);

  // Runs `task` on a tracked thread of its own (the App's startup), then
  // opens the bridge.
  void startThenOpen(Task task);
  // Lets held and later calls run.
  void open();

  // Threads still running (calls and the startup task).
  std::size_t running() const;
  // Blocks until nothing runs. `wake` is called (from a worker) each time a
  // thread ends, so a UI thread can wait in its own loop instead.
  void wait();
  void setOnThreadEnded(Task wake);

  static std::string replyText(Result<std::string> result);
  static std::string eventScript(std::string_view name, const Json& items);

 private:
  // Starts `body` on a detached thread that the bridge counts.
  bool spawn(Task body);
  void waitUntilOpen();

  const app::OperationTable& operations_;
  Post post_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = false;
  std::size_t running_ = 0;
  Task onThreadEnded_;
};

}  // namespace quorvel::shell
