// The floor for the window benchmarks: a bare GTK 3 + WebKitGTK 4.1 window,
// 1280x800 like the program's, that serves a page from memory and prints the
// program's READY line once that page has painted.
//
//   bare-window --html BYTES --js BYTES --css BYTES [--quit-after=MS] [--timeout=MS]
//
// The page is a document, one script and one style sheet of exactly the given
// sizes (the bench scripts pass the sizes of the program's built page): the
// script draws a small sign-in form, waits two frames and posts "ready" to
// the message handler "quorvelBench"; the rest of each file is a comment.
//
// Built by the bench scripts with pkg-config; not part of the program.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char *html_head =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bare</title>"
    "<link rel=\"stylesheet\" href=\"bare://page/style.css\">"
    "<script type=\"module\" src=\"bare://page/script.js\"></script></head>"
    "<body><div id=\"app\"></div><!--";
static const char *html_tail = "--></body></html>\n";

static const char *js_head =
    "const app = document.getElementById('app');\n"
    "const form = document.createElement('form');\n"
    "for (const [name, type] of [['email', 'email'], ['password', 'password']]) {\n"
    "  const label = document.createElement('label');\n"
    "  label.textContent = name;\n"
    "  const input = document.createElement('input');\n"
    "  input.name = name; input.type = type;\n"
    "  label.append(input); form.append(label);\n"
    "}\n"
    "const button = document.createElement('button');\n"
    "button.textContent = 'Sign in';\n"
    "form.append(button); app.append(form);\n"
    "requestAnimationFrame(() => requestAnimationFrame(() =>\n"
    "  window.webkit.messageHandlers.quorvelBench.postMessage('ready')));\n"
    "/*";
static const char *js_tail = "*/\n";

static const char *css_head =
    "body { margin: 0; font-family: sans-serif; background: #fff; }\n"
    "form { display: flex; flex-direction: column; gap: 12px; width: 360px; margin: 120px auto; }\n"
    "/*";
static const char *css_tail = "*/\n";

typedef struct {
  char *bytes;
  gsize size;
  const char *type;
} File;

static File html, js, css;
static int quit_after_ms = -1, timeout_ms = -1;
static gboolean sandbox, no_compositing;
static gboolean ready;
static GtkWidget *window;
static int status;

// A file of exactly `size` bytes: head, padding, tail (just the head and
// tail when they are longer than `size`).
static File make_file(const char *head, const char *tail, gsize size, const char *type) {
  const gsize fixed = strlen(head) + strlen(tail);
  if (size < fixed) size = fixed;
  File f = {g_malloc(size), size, type};
  memcpy(f.bytes, head, strlen(head));
  memset(f.bytes + strlen(head), 'x', size - fixed);
  memcpy(f.bytes + size - strlen(tail), tail, strlen(tail));
  return f;
}

static long long nanoseconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// As the program counts it: from the kernel's record of the process start.
static long long milliseconds_since_start(void) {
  gchar *stat = NULL;
  if (!g_file_get_contents("/proc/self/stat", &stat, NULL, NULL)) return -1;
  const char *p = strrchr(stat, ')');
  unsigned long long start = 0;
  if (p == NULL || sscanf(p + 2, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                          &start) != 1) {
    g_free(stat);
    return -1;
  }
  g_free(stat);
  return nanoseconds(CLOCK_BOOTTIME) / 1000000 - (long long)(start * 1000 / sysconf(_SC_CLK_TCK));
}

static gboolean close_window(gpointer data) {
  (void)data;
  if (window != NULL) gtk_widget_destroy(window);
  return G_SOURCE_REMOVE;
}

// SIGTERM closes the window as the program's does, so that WebKit's
// processes end with it.
static gboolean on_terminate(gpointer data) {
  close_window(data);
  return G_SOURCE_REMOVE;
}

static gboolean give_up(gpointer data) {
  (void)data;
  if (!ready) {
    fprintf(stderr, "Error: the page was not ready within %d ms\n", timeout_ms);
    status = 1;
    close_window(NULL);
  }
  return G_SOURCE_REMOVE;
}

static void on_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
  if (ready) return;
  ready = TRUE;
  printf("READY real_ns=%lld tti_ms=%lld\n", nanoseconds(CLOCK_REALTIME), milliseconds_since_start());
  fflush(stdout);
  if (quit_after_ms >= 0) g_timeout_add((guint)quit_after_ms, close_window, NULL);
}

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  const File *file = strcmp(path, "/script.js") == 0 ? &js : strcmp(path, "/style.css") == 0 ? &css : &html;
  GInputStream *stream = g_memory_input_stream_new_from_data(file->bytes, (gssize)file->size, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)file->size, file->type);
  g_object_unref(stream);
}

static void on_destroy(GtkWidget *widget, gpointer data) {
  (void)widget;
  (void)data;
  window = NULL;
  gtk_main_quit();
}

static int number(const char *text) {
  char *end = NULL;
  const long value = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 0 || value > 1L << 30) {
    fprintf(stderr, "Error: not a number: %s\n", text);
    exit(2);
  }
  return (int)value;
}

int main(int argc, char **argv) {
  long html_size = 0, js_size = 0, css_size = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--html") == 0 && i + 1 < argc) html_size = number(argv[++i]);
    else if (strcmp(argv[i], "--js") == 0 && i + 1 < argc) js_size = number(argv[++i]);
    else if (strcmp(argv[i], "--css") == 0 && i + 1 < argc) css_size = number(argv[++i]);
    else if (strncmp(argv[i], "--quit-after=", 13) == 0) quit_after_ms = number(argv[i] + 13);
    else if (strncmp(argv[i], "--timeout=", 10) == 0) timeout_ms = number(argv[i] + 10);
    else if (strcmp(argv[i], "--bench-ready") == 0) continue;  // always on
    else if (strcmp(argv[i], "--sandbox") == 0) sandbox = TRUE;
    else if (strcmp(argv[i], "--no-compositing") == 0) no_compositing = TRUE;
    else {
      fprintf(stderr, "Error: unknown argument: %s\n"
                      "usage: bare-window --html BYTES --js BYTES --css BYTES [--sandbox] [--no-compositing] [--quit-after=MS] [--timeout=MS]\n",
              argv[i]);
      return 2;
    }
  }
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "Error: cannot open display\n");
    return 1;
  }
  html = make_file(html_head, html_tail, (gsize)html_size, "text/html");
  js = make_file(js_head, js_tail, (gsize)js_size, "text/javascript");
  css = make_file(css_head, css_tail, (gsize)css_size, "text/css");

  WebKitWebContext *context = webkit_web_context_get_default();
  // The program runs its web process in WebKit's sandbox (bwrap and a D-Bus
  // proxy); --sandbox gives the bare window the same start-up work.
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::quorvelBench", G_CALLBACK(on_message), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "quorvelBench");
  // The program paints without compositing on a machine without a GPU;
  // --no-compositing gives the bare window the same.
  WebKitSettings *settings = webkit_settings_new();
  if (no_compositing) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, NULL));
  g_object_unref(settings);
  g_object_unref(content);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/");
  if (timeout_ms >= 0) g_timeout_add((guint)timeout_ms, give_up, NULL);
  g_unix_signal_add(SIGTERM, on_terminate, NULL);
  gtk_main();
  return status;
}
