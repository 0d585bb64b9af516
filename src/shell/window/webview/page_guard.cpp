#include "shell/window/webview/page_guard.hpp"

#include "system/open_url.hpp"
#include "shell/window/webview/page_origin.hpp"

namespace quorvel::shell {
namespace {

void openInBrowser(const char* uri) {
  // Only web addresses leave the app; a failure has nowhere to be shown.
  if (uri != nullptr && isWebURL(uri)) (void)system::OpenURL(uri);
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
  g_autoptr(GList) items = g_list_copy(webkit_context_menu_get_items(menu));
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
  if (GList* last = g_list_last(webkit_context_menu_get_items(menu));
      last != nullptr && webkit_context_menu_item_is_separator(static_cast<WebKitContextMenuItem*>(last->data))) {
    webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(last->data));
  }
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}


}  // namespace

void guardWebView(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(onCreateView), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
}

}  // namespace quorvel::shell
