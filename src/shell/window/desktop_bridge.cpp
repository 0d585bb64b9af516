#include "shell/window/desktop_bridge.hpp"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/window/diagnostics/traces.hpp"

namespace quorvel::shell {

DesktopBridge::DesktopBridge(const app::OperationTable& operations, Post post)
    : operations_(operations), post_(std::move(post)) {}

DesktopBridge::~DesktopBridge() {
  open();
  wait();
}

std::string DesktopBridge::replyText(Result<std::string> result) {
  if (result) return app::wrapResult(*result);
  return dumpLenient(Json{{"error", result.error().message}});
}

std::string DesktopBridge::eventScript(std::string_view name, const Json& items) {
  // JSON is valid JavaScript for strings and arrays.
  return "window.__quorvelEmit && window.__quorvelEmit(" + dumpLenient(Json(std::string(name))) + ", " +
         dumpLenient(items.is_array() ? items : Json::array({items})) + ");";
}

void DesktopBridge::handle(std::string_view message, Reply reply) {
  auto call = app::parseCall(message);
  if (!call) {
    reply(replyText(std::unexpected(call.error())));
    return;
  }
  auto body = [this, call = std::move(*call), reply]() mutable {
    waitUntilOpen();
    Result<std::string> result;
    try {
      result = operations_.callText(call.op, call.args);
    } catch (const std::exception& e) {
      result = fail(call.op + ": " + e.what());
    }
    traceCall(call.op);
    post_([reply = std::move(reply), text = replyText(std::move(result))]() mutable { reply(std::move(text)); });
  };
  // A thread of its own, not one from a pool as in browser mode (why: desktop_bridge.hpp).
  if (!spawn(std::move(body))) reply(replyText(fail("cannot start a thread for the call")));
}

void DesktopBridge::startThenOpen(Task task) {
  const bool started = spawn([this, task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // The calls must not wait for a startup that failed.
    }
    open();
  });
  if (!started) open();
}

void DesktopBridge::open() {
  {
    std::lock_guard lock(mu_);
    open_ = true;
  }
  changed_.notify_all();
}

std::size_t DesktopBridge::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

void DesktopBridge::wait() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return running_ == 0; });
}

void DesktopBridge::setOnThreadEnded(Task wake) {
  std::lock_guard lock(mu_);
  onThreadEnded_ = std::move(wake);
}

bool DesktopBridge::spawn(Task body) {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  try {
    std::thread([this, body = std::move(body)] {
      body();
      Task wake;
      {
        // Notified under the lock: once running_ reaches 0 the bridge may be
        // destroyed, and nothing of it may be touched after this block.
        std::lock_guard lock(mu_);
        --running_;
        wake = onThreadEnded_;
        changed_.notify_all();
      }
      if (wake) wake();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    std::lock_guard lock(mu_);
    --running_;
    return false;
  }
}

void DesktopBridge::waitUntilOpen() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return open_; });
}

}  // namespace quorvel::shell
