#pragma once
// Desktop notifications: a message in the desktop's notification area that
// brings the program back when it is clicked. The window shell gives the
// system's notification service; browser mode has none, and then nothing is
// shown.
#include <string>

namespace quorvel::app {

struct DesktopNotification {
  std::string title;
  std::string body;    // plain text, shown as it is
  std::string target;  // handed back to the page when the notification is clicked
};

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Never fails and never blocks on the desktop: without a notification
  // service nothing is shown.
  virtual void show(const DesktopNotification& notification) = 0;
};

}  // namespace quorvel::app
