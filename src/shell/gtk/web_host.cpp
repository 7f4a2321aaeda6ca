// The web host on GTK 4 + WebKitGTK 6.0: GLib's main loop, the scheme on WebKit's default
// context, and a GtkWindow holding one WebKitWebView per window.
#include "shell/web_host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/gtk/main_window.hpp"

namespace qv::shell {
namespace {

// The page's script posts to window.webkit.messageHandlers.<this name>.
constexpr const char* kBridgeHandlerName = "quorvantaBridge";

// Answers every request on the registered scheme from the Server. The request's path is the lookup
// key, and an absent path becomes the empty string.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<WebHost::Server*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  ServedFile file = server(path ? path : "");

  gsize size = file.body.size();
  // The body is copied into GLib memory that the GBytes owns, so the response does not depend on
  // `file` after this returns.
  auto* bytes = g_bytes_new_take(g_memdup2(file.body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, and the response holds one to the stream, so
  // the local references are dropped at once.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  // The reason phrase is "OK" only for status 200; any other status is labelled "Not Found".
  webkit_uri_scheme_response_set_status(response, file.status, file.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
  // These headers replace every other one, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file.content_type.c_str());
  // A file without a policy, such as a non-HTML file, is sent with no CSP header.
  if (!file.csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", file.csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// "scheme://authority" of an absolute URL; empty when it has none.
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto end = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, end));
}

WebKitWebView* create_web_view(WebKitUserContentManager* manager, const WebHostOptions& options) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  if (options.page_console_to_stdout)
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  return view;
}

// One window with its own user content manager and web view. The signals on the manager, the view
// and the window all carry `this`.
class GtkWebWindow final : public WebWindow {
 public:
  GtkWebWindow(const WindowConfig& config, const WindowIcon& icon, WindowEvents events,
               const WebHostOptions& options)
      : events_(std::move(events)), manager_(webkit_user_content_manager_new()) {
    // The signal is detailed with the handler name, so only messages posted to kBridgeHandlerName
    // reach on_message.
    const std::string signal = std::string("script-message-received::") + kBridgeHandlerName;
    g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(manager_, kBridgeHandlerName, nullptr);
    // The view is created with this manager, so the bridge handler and the scripts from
    // add_page_script belong to its pages.
    view_ = create_web_view(manager_, options);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    window_ = create_window(config, icon, view_);
    g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
  }

  // Signal handlers are disconnected first, so none of them reaches this object while the window
  // is destroyed. The manager reference from webkit_user_content_manager_new is released last.
  ~GtkWebWindow() override {
    g_signal_handlers_disconnect_by_data(manager_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(window_);
    g_object_unref(manager_);
  }

  GtkWebWindow(const GtkWebWindow&) = delete;
  GtkWebWindow& operator=(const GtkWebWindow&) = delete;

  void add_page_script(std::string_view source) override {
    const std::string text(source);
    // Injected into the top frame only, at document start, before the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_, script);
    webkit_user_script_unref(script);
  }

  void load(const std::string& url) override {
    // The origin is recorded before loading, so on_decide_policy already lets through the
    // navigation this load starts.
    page_origin_ = origin_of(url);
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void evaluate(const std::string& script) override {
    // No callback is given, so the script's result and any error are discarded.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  std::string url() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }

  void show() override { gtk_widget_set_visible(GTK_WIDGET(window_), TRUE); }
  void hide() override { gtk_widget_set_visible(GTK_WIDGET(window_), FALSE); }
  void focus() override { gtk_window_present(window_); }
  void unminimize() override { gtk_window_unminimize(window_); }

 private:
  static void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    // Only text can name a call to answer; anything else is dropped.
    if (!jsc_value_is_string(value) || !self->events_.message) return;
    // jsc_value_to_string returns a new copy, which is freed once the listener has had it.
    char* text = jsc_value_to_string(value);
    self->events_.message(text);
    g_free(text);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    // Only the committed stage counts as a page start, when the new document begins.
    if (event == WEBKIT_LOAD_COMMITTED && self->events_.page_started) self->events_.page_started();
  }

  // The embedded page stays the only document: a file or link dropped onto the view, a
  // script or a form may not take the view to another origin, nor open a new view (the
  // link opener hands the links meant for the browser to the desktop).
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    // Response decisions keep WebKit's default handling; only navigations and new-window requests
    // are decided here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    const auto* self = static_cast<GtkWebWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A navigation is let through only when is_local_page accepts it against the loaded page's
      // origin. Every new-window request and every other navigation is ignored.
      if (uri && !self->page_origin_.empty() && is_local_page(uri, self->page_origin_)) return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean on_close_request(GtkWindow*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (self->events_.close_requested) self->events_.close_requested();
    return TRUE;  // the listener decides what becomes of the window
  }

  WindowEvents events_;
  WebKitUserContentManager* manager_;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  std::string page_origin_;  // of the page loaded; while empty, no navigation is let through
};

// Owns one GLib main loop on the default main context. post queues tasks on that context, run
// drives it and quit ends it. The scheme goes on WebKit's default web context, which all views
// share.
class GtkWebHost final : public WebHost {
 public:
  explicit GtkWebHost(const WebHostOptions& options) : options_(options), loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~GtkWebHost() override { g_main_loop_unref(loop_); }
  GtkWebHost(const GtkWebHost&) = delete;
  GtkWebHost& operator=(const GtkWebHost&) = delete;

  void serve(std::string_view scheme, Server server) override {
    WebKitWebContext* context = webkit_web_context_get_default();
    const std::string name(scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // These settings are made on the default context's security manager, so they apply to every
    // view, not just one window.
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    // The Server moves to the heap and is deleted by the destroy notify given with the
    // registration.
    webkit_web_context_register_uri_scheme(context, name.c_str(), on_scheme_request, new Server(std::move(server)),
                                           [](gpointer data) { delete static_cast<Server*>(data); });
  }

  std::unique_ptr<WebWindow> open_window(const WindowConfig& config, const WindowIcon& icon,
                                         WindowEvents events) override {
    return std::make_unique<GtkWebWindow>(config, icon, std::move(events), options_);
  }

  void post(std::function<void()> task) override {
    using Task = std::function<void()>;
    // GLib idle sources may be added from any thread. The task runs once on the main loop at
    // default priority, and its heap copy is then deleted by the destroy notify.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<Task*>(data))();
          return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
  }

  void run() override {
    std::vector<guint> sources;
    // SIGTERM, SIGINT and SIGHUP each quit the loop instead of ending the process, so run returns
    // normally. Their sources are removed once the loop stops.
    for (int end_signal : {SIGTERM, SIGINT, SIGHUP})
      sources.push_back(g_unix_signal_add(end_signal, on_end_signal, loop_));
    g_main_loop_run(loop_);
    for (guint source : sources) g_source_remove(source);
  }

  void quit() override { g_main_loop_quit(loop_); }

 private:
  // A request to end the process ends the loop, as closing the window does.
  static gboolean on_end_signal(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    // The source stays installed, so a repeated signal is still caught until run removes it.
    return G_SOURCE_CONTINUE;
  }

  WebHostOptions options_;
  GMainLoop* loop_;
};

}  // namespace

Expected<std::unique_ptr<WebHost>, std::string> make_web_host(const WebHostOptions& options) {
  // The program's name first: GTK takes the window class (WM_CLASS) from it.
  if (!options.program_name.empty()) g_set_prgname(options.program_name.c_str());
  // gtk_init_check returns false instead of exiting when no display opens, which gives the caller
  // an error to report.
  if (!gtk_init_check()) return unexpected(std::string("cannot open the display"));
  return std::unique_ptr<WebHost>(std::make_unique<GtkWebHost>(options));
}

}  // namespace qv::shell
