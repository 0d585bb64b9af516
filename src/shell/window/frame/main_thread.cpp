/*
 * Queues a heap copy of the task on the default main context, which deletes it after its one run.
 */
#include "shell/window/frame/main_thread.hpp"

#include <glib.h>

namespace quorvel::shell {

void runOnMainThread(std::function<void()> task) {
  using Task = std::function<void()>;
  // A caller that already owns the context runs the task before this returns.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

void wakeMainThread() { g_main_context_wakeup(nullptr); }

}  // namespace quorvel::shell
