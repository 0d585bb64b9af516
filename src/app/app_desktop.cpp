// The App's side of the desktop: notifications in the desktop's own area.
#include "app/app.hpp"

namespace quorvel::app {

void App::setDesktopNotifier(std::shared_ptr<DesktopNotifier> notifier) {
  std::lock_guard lock(notifierMu_);
  notifier_ = std::move(notifier);
}

void App::ShowDesktopNotification(const std::string& title, const std::string& body, const std::string& target) {
  std::shared_ptr<DesktopNotifier> notifier;
  {
    std::lock_guard lock(notifierMu_);
    notifier = notifier_;
  }
  if (!notifier || (title.empty() && body.empty())) return;
  // A notification without a heading reads as coming from nowhere.
  notifier->show({.title = title.empty() ? "Quorvel" : title, .body = body, .target = target});
}

}  // namespace quorvel::app
