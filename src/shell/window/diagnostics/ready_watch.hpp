#pragma once
// The window's side of the ready signal (ready_signal.hpp): hears the page
// through the script message handler "quorvelBench", prints the READY and
// STEP lines, and closes the window when --quit-after or --timeout say so.
// The handler exists only when the signal is watched, so that a normal run
// gives the page nobody to tell.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/window/diagnostics/ready_signal.hpp"

namespace quorvel::shell {

class ReadyWatch {
 public:
  // `fromAppPage` tells whether the page shown now is the app's own;
  // `closeWindow` closes the window as its close button does.
  ReadyWatch(const ReadySignal& signal, std::function<bool()> fromAppPage, std::function<void()> closeWindow);
  ~ReadyWatch();
  ReadyWatch(const ReadyWatch&) = delete;
  ReadyWatch& operator=(const ReadyWatch&) = delete;

  // Reads the steps script, if any; the problem when it cannot be read.
  std::string load();
  // Registers the handler, and the steps script, on a new web view's content.
  void attach(WebKitUserContentManager* content);
  // Starts the time-out; call as the main loop begins.
  void start();
  // The reason the run failed (the page never became ready), else empty.
  const std::string& failure() const { return failure_; }

 private:
  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static gboolean onTimeout(gpointer data);
  static gboolean onQuit(gpointer data);
  void heard(const std::string& message);

  const ReadySignal& signal_;
  std::function<bool()> fromAppPage_;
  std::function<void()> closeWindow_;
  std::string steps_;
  bool ready_ = false;
  guint timeout_ = 0;
  guint quit_ = 0;
  std::string failure_;
};

}  // namespace quorvel::shell
