/*
 * Answers requests for the page scheme from the embedded asset table. serve_path turns a path into
 * status, body, content type and, for .html pages, a content security policy. on_request wraps
 * that result in a WebKit response with explicit headers. register_page_scheme installs on_request
 * on a web context.
 */
#include "shell/scheme_handler.hpp"

#include "shell/csp.hpp"

namespace qv::shell {
namespace {

struct SchemeData {
  const AssetRecord* assets;
  const std::string* policy;
};

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  // The path is null-checked and becomes "", which is never found, so it ends as 404.
  auto* scheme = static_cast<SchemeData*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  ServedFile file = serve_path(*scheme->assets, *scheme->policy, path ? path : "");

  gsize size = file.body.size();
  // The body is copied because file is destroyed on return; the GBytes takes ownership of that
  // copy. The stream keeps its own reference, so it can be released at once.
  auto* bytes = g_bytes_new_take(g_memdup2(file.body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  // serve_path only ever produces 200 or 404, so a non-200 status is labelled "Not Found".
  webkit_uri_scheme_response_set_status(response, file.status, file.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
  // These headers replace every other one, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file.content_type.c_str());
  if (!file.csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", file.csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

ServedFile serve_path(const AssetRecord& assets, const std::string& policy, std::string_view path) {
  ServedFile file;
  const EmbeddedFile* entry = assets.find(path);
  std::optional<std::string> body;
  // An entry whose data fails to decode is treated like a missing one.
  if (entry) body = decode_brotli(entry->brotli);
  if (!body) {
    file.status = 404;
    file.content_type = "text/plain; charset=utf-8";
    return file;
  }
  file.body = std::move(*body);
  file.content_type = content_type_for(path);
  // Only paths ending in ".html" get a policy; scripts, styles and images go without one.
  if (path.ends_with(".html")) file.csp = page_csp(policy, assets, path);
  return file;
}

// The scheme is marked secure and CORS-enabled. Its SchemeData holds only the two pointers and is
// deleted by the destroy callback when the context drops the handler.
void register_page_scheme(WebKitWebContext* context, const AssetRecord* assets, const std::string* policy) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_web_context_register_uri_scheme(
      context, kPageScheme, on_request, new SchemeData{assets, policy},
      [](gpointer data) { delete static_cast<SchemeData*>(data); });
}

}  // namespace qv::shell
