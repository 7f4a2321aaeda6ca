/* The baseline for the shell's measurements: a bare WebKitGTK window of the same size
 * that loads the page files from a folder on disk. Its bridge only records the page's
 * calls ("first-call <ms>" once, then "call <command> <ms>" each) and never answers, since
 * the baseline has no core behind it.
 * With a script file as second argument, that script runs in the page after the recorder
 * (measure.sh answers the page's calls there, so the window shows the main screen).
 * Usage: qv-bare-webview <dist folder> [script] */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit/webkit.h>

static const char *root;

static void serve(WebKitURISchemeRequest *request, gpointer unused) {
  (void)unused;
  const char *path = webkit_uri_scheme_request_get_path(request);
  char *file = g_build_filename(root, path, NULL);
  gchar *data;
  gsize length;
  if (!g_file_get_contents(file, &data, &length, NULL)) {
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "missing");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    const char *type = g_str_has_suffix(path, ".js") ? "text/javascript" : g_str_has_suffix(path, ".css") ? "text/css" : "text/html";
    GInputStream *stream = g_memory_input_stream_new_from_data(data, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, type);
    g_object_unref(stream);
  }
  g_free(file);
}

static void on_call(WebKitUserContentManager *manager, JSCValue *value, gpointer data) {
  (void)manager, (void)data;
  static gboolean seen = FALSE;
  const long long now = (long long)(g_get_real_time() / 1000);
  if (!seen) printf("first-call %lld\n", now);
  seen = TRUE;
  char *command = jsc_value_to_string(value);
  printf("call %s %lld\n", command, now);
  g_free(command);
  fflush(stdout);
}

static gboolean on_close(GtkWindow *window, gpointer loop) {
  (void)window;
  g_main_loop_quit(loop);
  return FALSE;
}

static void add_script(WebKitUserContentManager *manager, const char *source) {
  WebKitUserScript *script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) return 2;
  gchar *page_script = NULL;
  if (argc == 3 && !g_file_get_contents(argv[2], &page_script, NULL, NULL)) return 2;
  root = argv[1];
  gtk_init();
  WebKitWebContext *context = webkit_web_context_get_default();
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::calls", G_CALLBACK(on_call), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "calls", NULL);
  add_script(manager,
             "window.__QUORVANTA_INTERNALS__ = { invoke: function (c) { window.webkit.messageHandlers.calls.postMessage(c);"
             " return new Promise(function () {}); }, transformCallback: function () { return 1; } };");
  if (page_script) add_script(manager, page_script);
  g_free(page_script);

  GtkWidget *view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, NULL);
  GtkWidget *window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 660);
  gtk_window_set_child(GTK_WINDOW(window), view);
  GMainLoop *loop = g_main_loop_new(NULL, FALSE);
  g_signal_connect(window, "close-request", G_CALLBACK(on_close), loop);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  g_main_loop_run(loop);
  return 0;
}
