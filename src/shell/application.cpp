// Start-up and application assembly: the facilities in their order, the context on its
// own thread, the shell on the main thread, the window, the setup hook and the exit.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <unistd.h>

#include "core/app_state.hpp"
#include "commands/command_table.hpp"
#include "shell/app_handle_impl.hpp"
#include "shell/bridge.hpp"
#include "shell/context_thread.hpp"
#include "shell/deep_link.hpp"
#include "shell/events.hpp"
#include "shell/injected_scripts.hpp"
#include "shell/link_opener.hpp"
#include "shell/main_window.hpp"
#include "shell/scheme_handler.hpp"
#include "shell/shell.hpp"
#include "shell/single_instance_guard.hpp"

namespace qv::shell {
namespace {

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  // Command tasks still running end with the process; nothing waits for them.
  std::_Exit(code);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(101);
}

struct Shell;

// A facility of the shell, set up in installation order and told when the program exits.
class Facility {
 public:
  virtual ~Facility() = default;
  virtual Expected<void, std::string> setup(Shell& shell) = 0;
  virtual void on_exit(Shell&) {}
  // A script placed at the start of every page.
  virtual std::string_view page_script() const { return {}; }
};

struct Shell {
  AppContext context;
  RunOptions options;
  std::vector<std::string> args;
  std::vector<std::unique_ptr<Facility>> facilities;
  std::function<Expected<void, std::string>(AppHandle&)> setup_hook;
  std::function<void(AppHandle&, InvokeCall)> command_handler;

  ShellAppHandle handle;
  EventHub events;
  std::optional<std::vector<std::string>> current_link;
  std::map<std::string, GtkWindow*> windows;
  std::unique_ptr<Bridge> bridge;
  GMainLoop* loop = nullptr;

  GtkWindow* window(const std::string& label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
  }

  // Empties the shell's tables and hides its windows.
  void cleanup() {
    for (auto& [label, window] : windows) gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    events.set_page({});
  }
};

// Links clicked in the page that ask for a new window open in the default program.
class LinkOpenerFacility : public Facility {
 public:
  Expected<void, std::string> setup(Shell&) override { return {}; }
  std::string_view page_script() const override { return link_opener_script(); }
};

class DeepLinkFacility : public Facility {
 public:
  Expected<void, std::string> setup(Shell& shell) override {
    shell.current_link = deep_link_from_args(shell.args, shell.context.config.deep_link_schemes);
    // Sent to every page; at this point there is none.
    if (shell.current_link) shell.events.emit(kDeepLinkEvent, Json(*shell.current_link));
    return {};
  }
};

class SingleInstanceFacility : public Facility {
 public:
  explicit SingleInstanceFacility(std::function<void(Shell&, std::vector<std::string>, std::string)> callback)
      : callback_(std::move(callback)) {}

  Expected<void, std::string> setup(Shell& shell) override {
    guard_ = std::make_unique<SingleInstanceGuard>(
        [this, &shell](std::vector<std::string> args, std::string cwd) { callback_(shell, std::move(args), std::move(cwd)); });
    auto role = guard_->setup(shell.context.config.identifier, shell.args);
    if (!role) return unexpected(role.error());
    if (*role == SingleInstance::Role::HandedOver) {
      shell.cleanup();
      end_process(0);
    }
    return {};
  }
  void on_exit(Shell&) override {
    if (guard_) guard_->release();
  }

 private:
  std::function<void(Shell&, std::vector<std::string>, std::string)> callback_;
  std::unique_ptr<SingleInstanceGuard> guard_;
};

// A second start: the window "main" comes forward; what was handed over is not looked at.
void on_second_instance(Shell& shell, std::vector<std::string>, std::string) {
  if (GtkWindow* main = shell.window("main")) show_focus_unminimize(main);
}

gboolean on_close_request(GtkWindow* window, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
  g_main_loop_quit(shell->loop);
  return TRUE;
}

// A request to end the process closes the window, so the exit handling runs.
gboolean on_terminate_signal(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  g_main_loop_quit(shell->loop);
  return G_SOURCE_CONTINUE;
}

WebKitWebView* create_web_view(Shell& shell, const WindowConfig& config) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  std::vector<std::string_view> scripts{bridge_script()};
  for (const auto& facility : shell.facilities)
    if (auto script = facility->page_script(); !script.empty()) scripts.push_back(script);
  for (auto script : scripts) {
    const std::string source(script);
    WebKitUserScript* user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  g_object_unref(manager);

  BuiltinServices services;
  services.events = &shell.events;
  services.permissions = shell.context.permissions;
  services.current_link = &shell.current_link;
  services.open_url = [&shell](const std::string& url) { shell.handle.open_url(url); };
  shell.bridge = std::make_unique<Bridge>(
      services, [&shell](InvokeCall call) { shell.command_handler(shell.handle, std::move(call)); },
      kPageOrigin, config.label);
  shell.bridge->attach(view);
  shell.events.set_page([view](const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  if (shell.options.on_web_view) shell.options.on_web_view(view);
  return view;
}

// The loop is ready: the configured window opens and starts loading its page, then the
// setup hook runs; the page's calls are delivered only after it returned.
gboolean on_loop_ready(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  for (const auto& config : shell.context.config.windows) {
    WebKitWebView* view = create_web_view(shell, config);
    GtkWindow* window = create_window(config, shell.context.default_window_icon, view);
    g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), &shell);
    shell.windows[config.label] = window;
    gtk_window_present(window);
    const std::string uri = std::string(kPageOrigin) + "/" + config.page;
    webkit_web_view_load_uri(view, uri.c_str());
  }
  if (auto setup = shell.setup_hook(shell.handle); !setup) fatal(setup.error());
  shell.bridge->open();
  return G_SOURCE_REMOVE;
}

std::vector<std::string> command_line(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(lossy_utf8(argv[i]));
  return args;
}

}  // namespace

void run(int argc, char** argv, RunOptions options) {
  static Shell shell;  // lives until the process ends
  shell.options = std::move(options);
  shell.args = command_line(argc, argv);

  // The facilities, in this order: link opener, deep link, single instance.
  shell.facilities.push_back(std::make_unique<LinkOpenerFacility>());
  shell.facilities.push_back(std::make_unique<DeepLinkFacility>());
  shell.facilities.push_back(std::make_unique<SingleInstanceFacility>(on_second_instance));
  const ApiClientOptions api = shell.options.api;
  shell.setup_hook = [api](AppHandle& handle) { return setup_app(handle, api); };
  shell.command_handler = [](AppHandle& handle, InvokeCall call) {
    if (shell.options.command_hook && shell.options.command_hook(call)) return;
    dispatch_command(handle, std::move(call));
  };

  AssetRecord assets{shell.options.page ? *shell.options.page : embedded_assets(), injected_script_hashes()};
  auto context = build_context_on_thread(std::move(assets));
  if (!context) {
    if (context.error().kind == ContextThreadError::Kind::ThreadNotStarted) fatal(context.error().text);
    fatal("failed to create the generated application context: " + context.error().text);
  }
  shell.context = std::move(*context);

  // The shell: its event loop and display first, then the facilities in order.
  if (!gtk_init_check()) fatal("error while running the application: cannot open the display");
  shell.loop = g_main_loop_new(nullptr, FALSE);
  register_page_scheme(webkit_web_context_get_default(), &shell.context.assets,
                       &shell.context.config.content_security_policy);
  for (auto& facility : shell.facilities) {
    if (auto done = facility->setup(shell); !done) fatal("error while running the application: " + done.error());
  }

  g_unix_signal_add(SIGTERM, on_terminate_signal, &shell);
  g_unix_signal_add(SIGINT, on_terminate_signal, &shell);
  g_idle_add(on_loop_ready, &shell);
  g_main_loop_run(shell.loop);

  // Exit: the facilities and the program hear it, then the shell cleans up.
  for (auto& facility : shell.facilities) facility->on_exit(shell);
  on_app_exit(shell.handle);
  shell.cleanup();
  end_process(0);
}

}  // namespace qv::shell
