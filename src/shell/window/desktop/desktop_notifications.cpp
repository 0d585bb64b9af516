#include "shell/window/desktop/desktop_notifications.hpp"

#include <libnotify/notify.h>

#include <algorithm>
#include <vector>

namespace quorvel::shell {

// Main loop's thread only.
struct FreedesktopNotifier::State {
  std::string appName;
  std::string appId;
  Activated onActivated;
  std::vector<NotifyNotification*> shown;  // each holds one reference
  bool closed = false;

  ~State() {
    for (NotifyNotification* n : shown) g_object_unref(n);
  }
};

namespace {

using State = FreedesktopNotifier::State;
using Activated = FreedesktopNotifier::Activated;

// What a click must find: the notifier may be gone by then.
struct Click {
  std::weak_ptr<State> state;
  std::string target;
};

void forget(State& state, NotifyNotification* notification) {
  const auto it = std::find(state.shown.begin(), state.shown.end(), notification);
  if (it == state.shown.end()) return;
  state.shown.erase(it);
  g_object_unref(notification);
}

void onDefaultAction(NotifyNotification* notification, char*, gpointer data) {
  const auto* click = static_cast<Click*>(data);
  const auto state = click->state.lock();
  if (!state || state->closed) return;
  // Copied first: the callback may close the notifier.
  const std::string target = click->target;
  const Activated activated = state->onActivated;
  notify_notification_close(notification, nullptr);
  if (activated) activated(target);
}

void onClosed(NotifyNotification* notification, gpointer data) {
  const auto* weak = static_cast<std::weak_ptr<State>*>(data);
  if (const auto state = weak->lock()) forget(*state, notification);
}

void showNow(const std::shared_ptr<State>& state, const app::DesktopNotification& n) {
  if (state->closed) return;
  if (!notify_is_initted() && !notify_init(state->appName.c_str())) return;

  // The service may read the body as markup; the texts come from outside.
  g_autofree gchar* body = g_markup_escape_text(n.body.c_str(), -1);
  NotifyNotification* notification = notify_notification_new(n.title.c_str(), body, state->appId.c_str());
  notify_notification_set_hint(notification, "desktop-entry", g_variant_new_string(state->appId.c_str()));
  notify_notification_add_action(notification, "default", "Open", onDefaultAction, new Click{state, n.target},
                                 [](gpointer data) { delete static_cast<Click*>(data); });
  g_signal_connect_data(notification, "closed", G_CALLBACK(onClosed), new std::weak_ptr<State>(state),
                        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); },
                        GConnectFlags{});

  // No service, or one that refuses: the user sees nothing, which is all a
  // notification could have done.
  if (!notify_notification_show(notification, nullptr)) {
    g_object_unref(notification);
    return;
  }
  state->shown.push_back(notification);
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(std::string appName, std::string appId, Post post, Activated onActivated)
    : state_(std::make_shared<State>(State{.appName = std::move(appName),
                                           .appId = std::move(appId),
                                           .onActivated = std::move(onActivated),
                                           .shown = {},
                                           .closed = false})),
      post_(std::move(post)) {}

// The shown notifications go with the last task that holds the state.
FreedesktopNotifier::~FreedesktopNotifier() = default;

void FreedesktopNotifier::show(const app::DesktopNotification& notification) {
  post_([state = state_, notification] { showNow(state, notification); });
}

void FreedesktopNotifier::close() {
  if (state_->closed) return;
  state_->closed = true;
  state_->onActivated = nullptr;
  // Taken out first: closing answers with "closed", which would edit the list.
  const auto shown = std::move(state_->shown);
  state_->shown.clear();
  for (NotifyNotification* n : shown) {
    notify_notification_close(n, nullptr);
    g_object_unref(n);
  }
}

}  // namespace quorvel::shell
