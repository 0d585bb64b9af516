/*
 * Wraps a web view in an overlay whose upper layer is a cover with a title, a text and a button.
 * The cover is built once and starts hidden; the view's termination signal sets the title and
 * shows it, and the button hides it and loads the start address. Both handlers work on one
 * heap-allocated record, which the overlay owns.
 */
#include "shell/window/webview/crash_notice.hpp"

namespace quorvel::shell {
namespace {

constexpr char kNoticeStyle[] =
    ".crash-notice { background-color: #ffffff; }"
    ".crash-notice .title { font-size: 1.3em; font-weight: bold; }"
    ".crash-notice .body { color: #555555; }";

// The widgets are borrowed pointers: the record holds no references, so it must not be used to
// reach them once the overlay has been destroyed.
struct Notice {
  WebKitWebView* view;
  std::string startURL;
  GtkWidget* cover;
  GtkWidget* title;
  GtkWidget* reload;
};

const char* titleFor(WebKitWebProcessTerminationReason reason) {
  // Every other reason, a crash included, gets the general title.
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) return "The page ran out of memory";
  return "The page stopped unexpectedly";
}

void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the program ended it on purpose
  gtk_label_set_text(GTK_LABEL(notice.title), titleFor(reason));
  gtk_widget_show(notice.cover);
  gtk_widget_grab_focus(notice.reload);  // Enter reloads
}

void onReload(GtkButton*, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  gtk_widget_hide(notice.cover);
  // Loads the start address, not the one the view last showed, so the user begins again at the
  // first page.
  webkit_web_view_load_uri(notice.view, notice.startURL.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(notice.view));
}

GtkWidget* label(const char* text, const char* styleClass) {
  GtkWidget* widget = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), styleClass);
  return widget;
}

void addStyle(GtkWidget* widget, GtkCssProvider* provider) {
  // A provider added to a style context styles that widget alone, not its children, so each widget
  // the rules name needs its own call.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

GtkWidget* withCrashNotice(WebKitWebView* view, std::string startURL) {
  auto* notice = new Notice{view, std::move(startURL), nullptr, nullptr, nullptr};

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(content, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(content, GTK_ALIGN_CENTER);
  notice->title = label(titleFor(WEBKIT_WEB_PROCESS_CRASHED), "title");
  GtkWidget* body = label("Reload the page to carry on.", "body");
  notice->reload = gtk_button_new_with_label("Reload");
  gtk_style_context_add_class(gtk_widget_get_style_context(notice->reload), "suggested-action");
  gtk_widget_set_halign(notice->reload, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(content), notice->title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), body, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), notice->reload, FALSE, FALSE, 0);

  // Opaque over the whole view: what the dead page left is not shown.
  notice->cover = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(notice->cover), content, TRUE, TRUE, 0);
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kNoticeStyle, -1, nullptr);
  for (GtkWidget* widget : {notice->cover, notice->title, body}) addStyle(widget, provider);
  gtk_style_context_add_class(gtk_widget_get_style_context(notice->cover), "crash-notice");
  // Shows the children along with the cover, then hides the cover alone; that way onTerminated
  // needs to show just this one widget to bring up the whole notice.
  gtk_widget_show_all(notice->cover);
  gtk_widget_hide(notice->cover);
  gtk_widget_set_no_show_all(notice->cover, TRUE);  // the window's show_all leaves it hidden

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), notice->cover);

  // Connected after the title, button and cover are filled in, since the handlers use them without
  // a null check.
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onTerminated), notice);
  g_signal_connect(notice->reload, "clicked", G_CALLBACK(onReload), notice);
  // The notice lives as long as the overlay; the view hears of it no longer
  // once the overlay goes (its children still live when "destroy" runs).
  g_signal_connect(overlay, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* notice = static_cast<Notice*>(data);
                     g_signal_handlers_disconnect_by_data(notice->view, notice);
                   }),
                   notice);
  // Object data is released when the overlay is finalized, which comes after "destroy", so the
  // handler above can still read the record.
  g_object_set_data_full(G_OBJECT(overlay), "quorvel-crash-notice", notice,
                         [](gpointer data) { delete static_cast<Notice*>(data); });
  return overlay;
}

}  // namespace quorvel::shell
