#pragma once
// Desktop notifications through the freedesktop notification service
// (libnotify). A notification's default action, a click on it, hands its
// target back; without a running service nothing is shown and nothing fails.
#include <functional>
#include <memory>
#include <string>

#include "app/desktop_notifier.hpp"

namespace quorvel::shell {

class FreedesktopNotifier final : public app::DesktopNotifier {
 public:
  using Task = std::function<void()>;
  // Runs a task on the thread of the main loop; the service's answers
  // (clicks, closes) arrive there too.
  using Post = std::function<void(Task)>;
  // Called on the main loop's thread with the clicked notification's target.
  using Activated = std::function<void(const std::string& target)>;

  // `appId` names the desktop entry and the icon the service shows.
  FreedesktopNotifier(std::string appName, std::string appId, Post post, Activated onActivated);
  ~FreedesktopNotifier() override;
  FreedesktopNotifier(const FreedesktopNotifier&) = delete;
  FreedesktopNotifier& operator=(const FreedesktopNotifier&) = delete;

  // Any thread; the notification goes out from the main loop's thread.
  void show(const app::DesktopNotification& notification) override;
  // Main loop's thread: closes what is shown; no click is reported after it.
  void close();

  struct State;

 private:
  std::shared_ptr<State> state_;
  Post post_;
};

}  // namespace quorvel::shell
