/*
 * Turns string messages from the page into printed lines and a timed end of the run. load reads
 * the steps script that attach injects, so load has to run first, and start then arms the
 * time-out. The first "ready" message cancels the time-out, prints its line and arms the quit
 * timer, while step messages are printed however often they come. The message handler and both
 * timers hold a bare pointer to the watch, so it must live as long as they can fire.
 */
#include "shell/window/diagnostics/ready_watch.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

#include "shell/window/webview/page_origin.hpp"

namespace quorvel::shell {
namespace {

constexpr char kHandler[] = "quorvelBench";
constexpr std::string_view kStepPrefix = "step:";

void printLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);  // read by another program at once, not when the buffer fills
}

}  // namespace

ReadyWatch::ReadyWatch(const ReadySignal& signal, std::function<bool()> fromAppPage, std::function<void()> closeWindow)
    : signal_(signal), fromAppPage_(std::move(fromAppPage)), closeWindow_(std::move(closeWindow)) {}

ReadyWatch::~ReadyWatch() {
  // An id of 0 means no timer is pending. One still pending would otherwise fire on a destroyed
  // object.
  if (timeout_ != 0) g_source_remove(timeout_);
  if (quit_ != 0) g_source_remove(quit_);
}

std::string ReadyWatch::load() {
  if (signal_.stepsScript.empty()) return "";
  g_autofree gchar* source = nullptr;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(signal_.stepsScript.c_str(), &source, nullptr, &error)) {
    return std::string("cannot read the steps script: ") + error->message;
  }
  steps_ = source;
  return "";
}

void ReadyWatch::attach(WebKitUserContentManager* content) {
  if (!signal_.watched()) return;
  const std::string detailed = std::string("script-message-received::") + kHandler;
  // Connected before the handler is registered, so that no message can arrive with nobody
  // listening.
  g_signal_connect(content, detailed.c_str(), G_CALLBACK(onMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kHandler);
  if (steps_.empty()) return;
  // Only ever on the app's own page.
  const std::string pages = std::string(kStartURL) + "*";
  const gchar* const allowed[] = {pages.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      steps_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

void ReadyWatch::start() {
  if (signal_.timeoutMs) timeout_ = g_timeout_add(static_cast<guint>(*signal_.timeoutMs), onTimeout, this);
}

void ReadyWatch::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& watch = *static_cast<ReadyWatch*>(data);
  // Messages from another page are dropped without a word, and so are values that are not strings.
  if (!watch.fromAppPage_()) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  g_autofree gchar* text = jsc_value_to_string(value);
  watch.heard(text);
}

void ReadyWatch::heard(const std::string& message) {
  if (message.starts_with(kStepPrefix)) {
    printLine(stepLine(std::string_view(message).substr(kStepPrefix.size())));
    return;
  }
  // A page reloaded after its web process was replaced says it again.
  if (message != "ready" || ready_) return;
  ready_ = true;
  // Being ready ends the time-out for good. With a time-out of 5000 and a quit delay of 3000, a
  // page ready at 4000 ms closes at about 7000 ms and the run does not fail.
  if (timeout_ != 0) {
    g_source_remove(timeout_);
    timeout_ = 0;
  }
  if (signal_.print) printLine(readyLine());
  if (signal_.quitAfterMs) quit_ = g_timeout_add(static_cast<guint>(*signal_.quitAfterMs), onQuit, this);
}

gboolean ReadyWatch::onTimeout(gpointer data) {
  auto& watch = *static_cast<ReadyWatch*>(data);
  // Returning G_SOURCE_REMOVE ends this timer, so its id is forgotten first; the destructor must
  // not remove it again.
  watch.timeout_ = 0;
  watch.failure_ = "the page was not ready within " + std::to_string(*watch.signal_.timeoutMs) + " ms";
  watch.closeWindow_();
  return G_SOURCE_REMOVE;
}

gboolean ReadyWatch::onQuit(gpointer data) {
  auto& watch = *static_cast<ReadyWatch*>(data);
  watch.quit_ = 0;
  watch.closeWindow_();
  return G_SOURCE_REMOVE;
}

}  // namespace quorvel::shell
