// The window shell on GTK 3 and WebKitGTK.
//
// The page is served from memory under app://localhost/ and talks to the
// program through the script message handler "quorvel" (with reply). The web
// view never leaves that origin: other navigations are refused, and links
// that ask for a new window go to the system browser.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell/assets/assets.hpp"
#include "shell/browser/open_url.hpp"
#include "shell/window/desktop_bridge.hpp"
#include "shell/window/gtk_file_dialog.hpp"
#include "shell/window/main_thread.hpp"
#include "shell/window/page_origin.hpp"
#include "shell/window/window.hpp"

namespace quorvel::shell {
namespace {

constexpr char kMessageHandler[] = "quorvel";
// A crashed web process is replaced this many times before the window stays
// blank; more would only crash in a loop.
constexpr int kWebProcessRestarts = 3;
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
  int webProcessRestarts = 0;
};

bool environmentFlag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

bool showsAppPage(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && isAppURL(uri);
}

// ---- serving the page ---------------------------------------------------------

void respond(WebKitURISchemeRequest* request, guint status, std::string_view contentType, std::string_view body) {
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, soup_status_get_phrase(status));
  // The type goes both on the response and in its headers: WebKit reads the
  // first, the page's nosniff policy the second.
  const std::string type(contentType);
  const std::string policy(kContentSecurityPolicy);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The built document loads its script and style sheet with `crossorigin`;
  // WebKit checks those loads from a custom scheme like cross-origin ones, so
  // the page's own origin is named as the one allowed.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin.data());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serveAppRequest(WebKitURISchemeRequest* request, gpointer) {
  constexpr std::string_view kText = "text/plain; charset=utf-8";
  const auto path = appPathOf(webkit_uri_scheme_request_get_uri(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!path) return respond(request, SOUP_STATUS_FORBIDDEN, kText, "Forbidden\n");
  if (method != nullptr && std::string_view(method) != "GET" && std::string_view(method) != "HEAD") {
    return respond(request, SOUP_STATUS_METHOD_NOT_ALLOWED, kText, "Method not allowed\n");
  }
  const Asset* asset = FindAsset(*path);
  if (asset == nullptr) return respond(request, SOUP_STATUS_NOT_FOUND, kText, "Not found\n");
  respond(request, SOUP_STATUS_OK, asset->contentType, asset->bytes);
}

WebKitWebContext* createWebContext() {
  // The page may keep small state in its storage, so it persists, under the
  // user's data and cache folders.
  gchar* data = g_build_filename(g_get_user_data_dir(), "quorvel", "webview", nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), "quorvel", "webview", nullptr);
  WebKitWebsiteDataManager* storage =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage);
  g_object_unref(storage);

  // Before the first web view exists.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serveAppRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  return context;
}

// ---- the page's calls and the program's events ----------------------------------

gboolean onPageMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.page->view == nullptr || !showsAppPage(shell.page->view)) {
    webkit_script_message_reply_return_error_message(reply, "calls are only accepted from the app's own page");
    return TRUE;
  }
  gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  const std::string message = text != nullptr ? text : "";
  g_free(text);

  // The reply is made later, on the main thread, in the context the message
  // came from. It is a string value: the page parses the JSON itself.
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  shell.bridge.handle(message, [page = shell.page, reply, js](std::string json) {
    if (page->view != nullptr) {
      JSCValue* result = jsc_value_new_string(js, json.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });
  return TRUE;
}

std::uint64_t deliverEvents(Shell& shell) {
  return shell.app.events().attach([page = shell.page](std::string_view name, const Json& items) {
    runOnMainThread([page, script = DesktopBridge::eventScript(name, items)] {
      if (page->view == nullptr || !showsAppPage(page->view)) return;
      webkit_web_view_evaluate_javascript(page->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  });
}

// ---- keeping the page at home -------------------------------------------------

void openInBrowser(const char* uri) {
  // Only web addresses leave the app; a failure has nowhere to be shown.
  if (uri != nullptr && isWebURL(uri)) (void)OpenURL(uri);
}

const char* requestedURI(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own choice
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = requestedURI(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    openInBrowser(uri);  // target=_blank
  } else if (uri != nullptr && isAppURL(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open() skips the policy decision and asks for a new view instead.
GtkWidget* onCreateView(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  openInBrowser(requestedURI(action));
  return nullptr;
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);  // the page needs no device or notification
  return TRUE;
}

// The context menu keeps what edits and copies text; browser entries (back,
// reload, open in new window, save image) mean nothing in an app.
bool keepsMenuItem(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool lastWasSeparator = true;  // no separator at the top
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    const bool separator = webkit_context_menu_item_is_separator(entry);
    if (separator ? lastWasSeparator : !keepsMenuItem(webkit_context_menu_item_get_stock_action(entry))) {
      webkit_context_menu_remove(menu, entry);
      continue;
    }
    lastWasSeparator = separator;
  }
  g_list_free(items);
  if (GList* last = g_list_last(webkit_context_menu_get_items(menu));
      last != nullptr && webkit_context_menu_item_is_separator(static_cast<WebKitContextMenuItem*>(last->data))) {
    webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(last->data));
  }
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || shell.webProcessRestarts >= kWebProcessRestarts) return;
  ++shell.webProcessRestarts;
  webkit_web_view_load_uri(view, kStartURL.data());
}

// ---- the window ------------------------------------------------------------------

WebKitWebView* createWebView(Shell& shell) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::quorvel", G_CALLBACK(onPageMessage), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);

  // QUORVEL_DEVTOOLS=1 opens the inspector to developers; never in normal runs.
  const gboolean devtools = environmentFlag("QUORVEL_DEVTOOLS") ? TRUE : FALSE;
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", devtools, "enable-write-console-messages-to-stdout", devtools,
      "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "allow-top-navigation-to-data-urls", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);

  const auto& s = kWindowSettings;
  const GdkRGBA background{s.red / 255.0, s.green / 255.0, s.blue / 255.0, s.alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);

  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(onCreateView), &shell);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), &shell);
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &shell);
  return view;
}

void paintBackground(GtkWidget* window) {
  const auto& s = kWindowSettings;
  // Opaque: the window is not translucent, whatever the web view's alpha.
  const std::string css = "window { background-color: rgb(" + std::to_string(s.red) + "," + std::to_string(s.green) +
                          "," + std::to_string(s.blue) + "); }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // The App's context ends with the window: running work (a compression, a
  // browser sign-in) stops now rather than when the last call returns.
  shell.stop.request_stop();
  shell.page->view = nullptr;
  shell.dialog->close();
  shell.window = nullptr;
}

void createWindow(Shell& shell) {
  const auto& s = kWindowSettings;
  shell.window = gtk_application_window_new(shell.application);
  auto* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, std::string(s.title).c_str());
  gtk_window_set_default_size(window, s.width, s.height);
  GdkGeometry geometry{};
  geometry.min_width = s.minWidth;
  geometry.min_height = s.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  paintBackground(shell.window);

  WebKitWebView* view = createWebView(shell);
  shell.page->view = view;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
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

// SIGINT and SIGTERM close the window as its close button does.
gboolean onTerminate(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) gtk_window_close(GTK_WINDOW(shell.window));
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
    GSource* tick = g_timeout_source_new(20);
    g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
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

Result<void> RunWindow(app::App& app, const app::OperationTable& operations, std::stop_source& stop) {
  g_set_prgname("quorvel");
  g_set_application_name(std::string(kWindowSettings.title).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail(cannotOpenDisplay());

  Shell shell{.app = app, .operations = operations, .stop = stop};
  shell.bridge.setOnThreadEnded(wakeMainThread);
  shell.context = createWebContext();
  app.setFileDialog(shell.dialog);
  const auto listener = deliverEvents(shell);

  shell.application = gtk_application_new(std::string(kWindowSettings.applicationId).c_str(),
                                          G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(shell.application, "activate", G_CALLBACK(onActivate), &shell);
  const guint sigint = g_unix_signal_add(SIGINT, onTerminate, &shell);
  const guint sigterm = g_unix_signal_add(SIGTERM, onTerminate, &shell);

  const int status = g_application_run(G_APPLICATION(shell.application), 0, nullptr);

  g_source_remove(sigint);
  g_source_remove(sigterm);
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);  // quit before the window closed
  stop.request_stop();
  app.events().detach(listener);
  shell.dialog->close();
  finishCalls(shell);

  g_object_unref(shell.application);
  g_object_unref(shell.context);
  waitForChildProcesses();
  if (status != 0) return fail("the window could not be started");
  return {};
}

}  // namespace quorvel::shell
