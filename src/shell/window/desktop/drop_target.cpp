// How a drop reaches the program without taking it from the page.
//
// WebKitGTK (GTK 3) is its own drop site: on the first "drag-motion" of a
// drag it asks the source for every target it understands, "text/uri-list"
// included, with gtk_drag_get_data, and feeds the page's dragenter, dragover
// and drop events from that data; its handler of "drag-drop" then returns
// TRUE, which ends the signal's emission. So:
//  - the URI list is read from the "drag-data-received" emissions that
//    WebKit's own requests cause (a handler of ours sees them too and
//    changes nothing), which keeps the page's drag events and its drop zone
//    working, and asks the source for nothing more;
//  - the drop itself is seen through an emission hook on "drag-drop", which
//    runs before any handler, WebKit's included, so it cannot be stopped by
//    WebKit's TRUE, and does not alter the drop either.
// Overriding the view's drag vfuncs or calling gtk_drag_dest_set again would
// replace WebKit's drop site and leave the page blind to the drag.
//
// The browser's default action for a file dropped outside a drop zone is to
// open it; the page guard refuses any navigation away from the app's own
// origin, so the view never shows a dropped file.
#include "shell/window/desktop/drop_target.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quorvel::shell {
namespace {

struct DropWatch {
  WebKitWebView* view = nullptr;
  std::function<void(const DroppedFiles&)> onDrop;
  gulong hook = 0;
  // The drag being watched, held so that its address cannot come back for
  // another drag, with its URI list once that has arrived.
  GdkDragContext* drag = nullptr;
  std::optional<std::string> uriList;
  bool dropped = false;

  void follow(GdkDragContext* context) {
    if (context == drag) return;
    forget();
    drag = GDK_DRAG_CONTEXT(g_object_ref(context));
  }
  void forget() {
    if (drag != nullptr) g_object_unref(drag);
    drag = nullptr;
    uriList.reset();
    dropped = false;
  }
  // Both the drop and its data are needed; they come in either order.
  void deliverWhenComplete() {
    if (!dropped || !uriList) return;
    const DroppedFiles files = classifyDroppedURIs(*uriList);
    forget();
    if (onDrop) onDrop(files);
  }
};

const GdkAtom& uriListAtom() {
  static const GdkAtom atom = gdk_atom_intern_static_string("text/uri-list");
  return atom;
}

void onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                    gpointer user) {
  auto& watch = *static_cast<DropWatch*>(user);
  if (data == nullptr || gtk_selection_data_get_target(data) != uriListAtom()) return;
  watch.follow(context);
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  watch.uriList = length > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))
                             : std::string();
  watch.deliverWhenComplete();
}

gboolean onDropHook(GSignalInvocationHint*, guint count, const GValue* params, gpointer user) {
  auto& watch = *static_cast<DropWatch*>(user);
  if (count < 2 || g_value_get_object(&params[0]) != watch.view) return TRUE;
  auto* context = GDK_DRAG_CONTEXT(g_value_get_object(&params[1]));
  if (context == nullptr) return TRUE;
  // A drag that offered no URI list brings no files, and a link or picture
  // dragged within the page itself is the page's business.
  if (g_list_find(gdk_drag_context_list_targets(context), uriListAtom()) == nullptr) return TRUE;
  if (gtk_drag_get_source_widget(context) == GTK_WIDGET(watch.view)) return TRUE;
  watch.follow(context);
  watch.dropped = true;
  watch.deliverWhenComplete();
  return TRUE;  // keep the hook for the next drop
}

void onViewDestroyed(gpointer user, GObject*) {
  auto* watch = static_cast<DropWatch*>(user);
  g_signal_remove_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), watch->hook);
  watch->forget();
  delete watch;
}

}  // namespace

void watchFileDrops(WebKitWebView* view, std::function<void(const DroppedFiles&)> onDrop) {
  auto* watch = new DropWatch{.view = view, .onDrop = std::move(onDrop)};
  g_signal_connect(view, "drag-data-received", G_CALLBACK(onDataReceived), watch);
  watch->hook = g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, onDropHook, watch,
                                           nullptr);
  g_object_weak_ref(G_OBJECT(view), onViewDestroyed, watch);
}

}  // namespace quorvel::shell
