#include "shell/window/webview/web_context.hpp"

#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "shell/assets/assets.hpp"
#include "shell/window/webview/bus_addresses.hpp"
#include "shell/window/webview/page_origin.hpp"

namespace quorvel::shell {
namespace {

void respond(WebKitURISchemeRequest* request, guint status, std::string_view contentType, std::string_view body) {
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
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

// How much memory the web process aims to stay under, and how often it looks.
constexpr guint kWebProcessMemoryLimitMiB = 512;
constexpr double kMemoryPollSeconds = 5;

}  // namespace

WebKitWebContext* createWebContext() {
  // The sandbox's helpers start with the first web process and take the
  // environment as it is then; a bus address they cannot mount would abort
  // the program.
  prepareSandboxBuses();

  // The page may keep small state in its storage, so it persists, under the
  // user's data and cache folders.
  g_autofree gchar* data = g_build_filename(g_get_user_data_dir(), "quorvel", "webview", nullptr);
  g_autofree gchar* cache = g_build_filename(g_get_user_cache_dir(), "quorvel", "webview", nullptr);
  g_autoptr(WebKitWebsiteDataManager) storage =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  // WebKit sizes its memory limit to the machine, so on a desktop with
  // plenty of RAM the web process would never release what a session has
  // gathered (decoded posters, a month of posts held by the page, JIT code):
  // a few hundred megabytes is ample for this page. Above a third of it
  // WebKit drops caches it can rebuild, above half it also collects garbage
  // at once; it never kills the process for its size.
  g_autoptr(WebKitMemoryPressureSettings) memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, kWebProcessMemoryLimitMiB);
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
  webkit_memory_pressure_settings_set_kill_threshold(memory, 0);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", storage,
                                                  "memory-pressure-settings", memory, nullptr));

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


}  // namespace quorvel::shell
