// The window shell on GTK 3 and WebKitGTK: the application and its one
// window, the page's calls and the program's events, and an orderly end.
//
// The page is served from memory under app://localhost/ (webview/web_context.cpp),
// kept there (webview/page_guard.cpp), and talks to the program through the script
// message handler "quorvel" with reply, carried by the DesktopBridge.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell/window/frame/close_confirmation.hpp"
#include "shell/window/webview/compositing.hpp"
#include "shell/window/webview/crash_notice.hpp"
#include "shell/window/desktop_bridge.hpp"
#include "shell/window/desktop/desktop_notifications.hpp"
#include "shell/window/diagnostics/traces.hpp"
#include "shell/window/desktop/drop_target.hpp"
#include "shell/window/desktop/gtk_file_dialog.hpp"
#include "shell/window/frame/main_thread.hpp"
#include "shell/window/frame/open_requests.hpp"
#include "shell/window/webview/page_guard.hpp"
#include "shell/window/webview/page_origin.hpp"
#include "shell/window/diagnostics/ready_watch.hpp"
#include "shell/window/webview/web_context.hpp"
#include "shell/window/window.hpp"
#include "shell/window/frame/window_state.hpp"

namespace quorvel::shell {
namespace {

constexpr char kMessageHandler[] = "quorvel";
// How long the program waits at its end for WebKit's processes to go, in
// microseconds. They normally take a fraction of a second.
constexpr gint64 kChildProcessPatience = 5 * G_USEC_PER_SEC;

// What tasks posted from other threads may still reach after the window has
// gone: they find `view` null then and do nothing. Main thread only.
struct Page {
  WebKitWebView* view = nullptr;
};

struct Shell {
  app::App& app;
  const app::OperationTable& operations;
  std::stop_source& stop;
  std::shared_ptr<Page> page = std::make_shared<Page>();
  std::shared_ptr<GtkFileDialog> dialog = std::make_shared<GtkFileDialog>();
  DesktopBridge bridge{operations, runOnMainThread};
  GtkApplication* application = nullptr;
  WebKitWebContext* context = nullptr;
  GtkWidget* window = nullptr;
  ReadyWatch* ready = nullptr;
  // Files and quorvel: links from the command line, this start's or a later one's.
  OpenRequests opens{[&app = app](const Json& item) { app.events().emit("app:open", Json::array({item})); }};
};

bool environmentFlag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

bool showsAppPage(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && isAppURL(uri);
}

// ---- the page's calls and the program's events ----------------------------------

gboolean onPageMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.page->view == nullptr || !showsAppPage(shell.page->view)) {
    webkit_script_message_reply_return_error_message(reply, "calls are only accepted from the app's own page");
    return TRUE;
  }
  g_autofree gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  const std::string message = text != nullptr ? text : "";

  // The reply is made later, on the main thread, in the context the message
  // came from. It is a string value: the page parses the JSON itself. The
  // reply and the context are held until then, so they are let go of by hand.
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  shell.bridge.handle(message, [page = shell.page, reply, js](std::string json) {
    if (page->view != nullptr) {
      g_autoptr(JSCValue) result = jsc_value_new_string(js, json.c_str());
      webkit_script_message_reply_return_value(reply, result);
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });
  return TRUE;
}

std::uint64_t deliverEvents(Shell& shell) {
  return shell.app.events().attach([page = shell.page](std::string_view name, const Json& items) {
    traceEvent(name, items);
    runOnMainThread([page, script = DesktopBridge::eventScript(name, items)] {
      if (page->view == nullptr || !showsAppPage(page->view)) return;
      webkit_web_view_evaluate_javascript(page->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  });
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (event == WEBKIT_LOAD_FINISHED && showsAppPage(view)) shell.opens.pageLoaded();
}

// ---- the window ------------------------------------------------------------------

WebKitWebView* createWebView(Shell& shell) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onPageMessage), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
  shell.ready->attach(content);

  // QUORVEL_DEVTOOLS=1 opens the inspector to developers; never in normal runs.
  const gboolean devtools = environmentFlag("QUORVEL_DEVTOOLS") ? TRUE : FALSE;
  g_autoptr(WebKitSettings) settings = webkit_settings_new_with_settings(
      "enable-developer-extras", devtools, "enable-write-console-messages-to-stdout", devtools,
      "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "allow-top-navigation-to-data-urls", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
      hasGpuRenderNode() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context, "user-content-manager",
                                            content, "settings", settings, nullptr));

  const auto& s = kWindowSettings;
  const GdkRGBA background{s.red / 255.0, s.green / 255.0, s.blue / 255.0, s.alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);

  guardWebView(view);
  watchFileDrops(view, [&app = shell.app](const DroppedFiles& files) {
    app.events().emit("files:dropped", Json::array({toJson(files)}));
  });
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &shell);
  return view;
}

void paintBackground(GtkWidget* window) {
  const auto& s = kWindowSettings;
  // Opaque: the window is not translucent, whatever the web view's alpha.
  const std::string css = "window { background-color: rgb(" + std::to_string(s.red) + "," + std::to_string(s.green) +
                          "," + std::to_string(s.blue) + "); }";
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The App ends with the window: running work stops now rather than when it
// would have ended by itself (App::shutdown says what else goes with it).
void endRunningWork(Shell& shell) {
  shell.stop.request_stop();
  shell.app.shutdown();
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  endRunningWork(shell);
  shell.page->view = nullptr;
  shell.dialog->close();
  shell.window = nullptr;
}

void createWindow(Shell& shell) {
  const auto& s = kWindowSettings;
  shell.window = gtk_application_window_new(shell.application);
  auto* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, std::string(s.title).c_str());
  rememberWindowGeometry(window, windowStateFile(), {s.width, s.height, s.minWidth, s.minHeight});
  askBeforeClosingOnWork(window, [&app = shell.app] { return app.runningWork().count(); });
  GdkGeometry geometry{};
  geometry.min_width = s.minWidth;
  geometry.min_height = s.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  paintBackground(shell.window);

  WebKitWebView* view = createWebView(shell);
  shell.page->view = view;
  // A web process that dies leaves a notice with "Reload" over the view.
  gtk_container_add(GTK_CONTAINER(window), withCrashNotice(view, std::string(kStartURL)));
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), &shell);
  shell.dialog->setParent(window);

  gtk_widget_show_all(shell.window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, kStartURL.data());
}

void onActivate(GtkApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) {
    // Started a second time: the running window comes to the front.
    gtk_window_present(GTK_WINDOW(shell.window));
    return;
  }
  createWindow(shell);
  shell.bridge.startThenOpen([&shell] { shell.app.startup(shell.stop.get_token()); });
}

// Started with files or quorvel: links, this time or a second time: the
// window comes up or to the front, and the page hears of each.
void onOpen(GApplication* application, GFile** files, gint count, const gchar*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  onActivate(GTK_APPLICATION(application), data);
  for (gint i = 0; i < count; ++i) shell.opens.add(files[i]);
}

// SIGINT and SIGTERM close the window as its close button does, without
// asking about running work: nobody may be there to answer.
gboolean onTerminate(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) closeWithoutAsking(GTK_WINDOW(shell.window));
  else g_application_quit(G_APPLICATION(shell.application));
  return G_SOURCE_CONTINUE;
}

std::string cannotOpenDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') display = std::getenv("WAYLAND_DISPLAY");
  std::string text = "cannot open display";
  if (display != nullptr && *display != '\0') text += std::string(": ") + display;
  return text;
}

// This process's child processes, from /proc: every thread's children.
std::vector<pid_t> childProcesses() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) pids.push_back(pid);
  }
  return pids;
}

// WebKit's processes (the web and network processes and their sandboxes)
// end on their own once the web view and the context are gone, but only after
// they have heard of it. Waiting here keeps them from outliving the program.
void waitForChildProcesses() {
  const gint64 until = g_get_monotonic_time() + kChildProcessPatience;
  while (!childProcesses().empty() && g_get_monotonic_time() < until) {
    // WebKit hears of its processes through the main loop; the tick bounds
    // each turn so that /proc is looked at again.
    g_autoptr(GSource) tick = g_timeout_source_new(20);
    g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
  }
}

// After the loop: answers every call still running, so that nothing of the
// shell is used once RunWindow has returned.
void finishCalls(Shell& shell) {
  shell.bridge.open();
  while (shell.bridge.running() > 0) g_main_context_iteration(nullptr, TRUE);
  // Replies the last calls posted.
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

Result<void> RunWindow(app::App& app, const app::OperationTable& operations, std::stop_source& stop,
                       const ReadySignal& ready, const std::vector<std::string>& open) {
  g_set_prgname("quorvel");
  g_set_application_name(std::string(kWindowSettings.title).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail(cannotOpenDisplay());

  Shell shell{.app = app, .operations = operations, .stop = stop};
  ReadyWatch watch(
      ready, [&shell] { return shell.page->view != nullptr && showsAppPage(shell.page->view); },
      [&shell] { onTerminate(&shell); });
  if (auto problem = watch.load(); !problem.empty()) return fail(problem);
  shell.ready = &watch;
  shell.bridge.setOnThreadEnded(wakeMainThread);
  shell.context = createWebContext();
  app.setFileDialog(shell.dialog);
  const auto listener = deliverEvents(shell);
  // A click on a notification brings the window back to where it points.
  const auto notifier = std::make_shared<FreedesktopNotifier>(
      std::string(kWindowSettings.title), std::string(kWindowSettings.applicationId), runOnMainThread,
      [&shell](const std::string& target) {
        shell.app.events().emit("notification:activated", Json::array({Json{{"target", target}}}));
        if (shell.window != nullptr) gtk_window_present(GTK_WINDOW(shell.window));
      });
  app.setDesktopNotifier(notifier);

  shell.application = gtk_application_new(std::string(kWindowSettings.applicationId).c_str(),
                                          G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(shell.application, "activate", G_CALLBACK(onActivate), &shell);
  g_signal_connect(shell.application, "open", G_CALLBACK(onOpen), &shell);
  const guint sigint = g_unix_signal_add(SIGINT, onTerminate, &shell);
  const guint sigterm = g_unix_signal_add(SIGTERM, onTerminate, &shell);

  watch.start();
  // GApplication reads the files and links from the command line; a second
  // start hands them to the first and ends.
  std::vector<char*> argv{const_cast<char*>("quorvel")};
  for (const auto& arg : open) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(shell.application), static_cast<int>(argv.size() - 1), argv.data());

  g_source_remove(sigint);
  g_source_remove(sigterm);
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);  // quit before the window closed
  endRunningWork(shell);
  app.events().detach(listener);
  notifier->close();
  shell.dialog->close();
  finishCalls(shell);

  // Gone before the wait: WebKit's processes end once they hear of it.
  g_clear_object(&shell.application);
  g_clear_object(&shell.context);
  waitForChildProcesses();
  if (status != 0) return fail("the window could not be started");
  if (!watch.failure().empty()) return fail(watch.failure());
  return {};
}

}  // namespace quorvel::shell
