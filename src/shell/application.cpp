// Start-up and application assembly: the facilities in their order, the context on its
// own thread, the shell on the main thread, the window, the setup hook and the exit. The
// web engine is reached only through the web host.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "core/app_state.hpp"
#include "commands/command_table.hpp"
#include "platform/console_program.hpp"
#include "platform/end_process.hpp"
#include "shell/app_handle_impl.hpp"
#include "shell/bridge.hpp"
#include "shell/context_thread.hpp"
#include "shell/deep_link.hpp"
#include "shell/events.hpp"
#include "shell/injected_scripts.hpp"
#include "shell/page_server.hpp"
#include "shell/shell.hpp"
#include "shell/single_instance_guard.hpp"
#include "shell/web_host.hpp"

namespace qv::shell {
namespace {

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  // Command tasks still running end with the process; nothing waits for them.
  qv::end_this_process(code);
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
  std::unique_ptr<WebHost> host;
  struct Window {
    std::unique_ptr<WebWindow> view;
    std::unique_ptr<Bridge> bridge;
  };
  std::map<std::string, Window> windows;

  WebWindow* window(const std::string& label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.view.get();
  }

  // Empties the shell's tables and hides its windows.
  void cleanup() {
    for (auto& [label, window] : windows) window.view->hide();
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
  WebWindow* main = shell.window("main");
  if (main == nullptr) return;
  main->show();
  main->focus();
  main->unminimize();
}

// The window, its page scripts and its bridge; the page starts loading.
void open_window(Shell& shell, const WindowConfig& config) {
  Shell::Window& entry = shell.windows[config.label];
  WindowEvents events;
  events.message = [&entry](std::string_view message) { entry.bridge->receive(message); };
  events.page_started = [&entry] { entry.bridge->page_started(); };
  // Closing the window ends the loop, and with it the program.
  events.close_requested = [&shell, &entry] {
    entry.view->hide();
    shell.host->quit();
  };
  events.failed = [](std::string error) { fatal("error while setting up the application: " + error); };
  entry.view = shell.host->open_window(config, shell.context.default_window_icon, std::move(events));
  WebWindow& window = *entry.view;

  window.add_page_script(bridge_script());
  for (const auto& facility : shell.facilities)
    if (auto script = facility->page_script(); !script.empty()) window.add_page_script(script);

  BuiltinServices services;
  services.events = &shell.events;
  services.permissions = shell.context.permissions;
  services.current_link = &shell.current_link;
  services.open_url = [&shell](const std::string& url) { shell.handle.open_url(url); };
  auto handler = [&shell](InvokeCall call) { shell.command_handler(shell.handle, std::move(call)); };
  entry.bridge = std::make_unique<Bridge>(*shell.host, window, services, handler, kPageOrigin, config.label);
  shell.events.set_page([&window](const std::string& script) { window.evaluate(script); });
  if (shell.options.on_window) shell.options.on_window(window);

  window.show();
  window.focus();
  window.load(std::string(kPageOrigin) + "/" + config.page);
}

// The loop is ready: the configured window opens and starts loading its page, then the
// setup hook runs; the page's calls are delivered only after it returned.
void on_loop_ready(Shell& shell) {
  for (const auto& config : shell.context.config.windows) open_window(shell, config);
  if (auto setup = shell.setup_hook(shell.handle); !setup) fatal(setup.error());
  for (auto& [label, window] : shell.windows) window.bridge->open();
}

// The exit: the facilities and the program hear it, then the shell cleans up.
[[noreturn]] void exit_program(Shell& shell) {
  for (auto& facility : shell.facilities) facility->on_exit(shell);
  on_app_exit(shell.handle);
  shell.cleanup();
  end_process(0);
}

}  // namespace

void run(int argc, char** argv, RunOptions options) { run(program_arguments(argc, argv), std::move(options)); }

void run(std::vector<std::string> args, RunOptions options) {
  static Shell shell;  // lives until the process ends
  shell.options = std::move(options);
  for (auto& arg : args) shell.args.push_back(lossy_utf8(arg));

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
  WebHostOptions host_options;
  host_options.program_name = shell.context.package.package_name;
  host_options.page_console_to_stdout = shell.options.page_console_to_stdout;
  host_options.session_ending = [] { exit_program(shell); };
  auto host = make_web_host(host_options);
  if (!host) fatal("error while running the application: " + host.error());
  shell.host = std::move(*host);
  shell.handle.set_host(*shell.host);
  shell.host->serve(kPageScheme, [](std::string_view path) {
    return serve_path(shell.context.assets, shell.context.config.content_security_policy, path);
  });
  for (auto& facility : shell.facilities) {
    if (auto done = facility->setup(shell); !done) fatal("error while running the application: " + done.error());
  }

  shell.host->post([] { on_loop_ready(shell); });
  shell.host->run();
  exit_program(shell);
}

}  // namespace qv::shell
