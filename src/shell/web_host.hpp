#pragma once
// What the shell needs of a desktop web engine: an event loop on the UI thread, our URI
// scheme answered from memory, and windows that each hold one web view. A back end
// implements it in a folder of its own (gtk/: GTK 4 + WebKitGTK 6.0; webview2/: Windows
// with WebView2) and is the only
// part of the shell that knows its engine.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_config.hpp"
#include "shell/page_server.hpp"
#include "util/expected.hpp"

namespace qv::shell {

// What a window reports, always on the UI thread.
struct WindowEvents {
  // A text that the page's bridge script posted.
  std::function<void(std::string_view message)> message;
  // A new document replaced the page; nothing of the old one reaches the page any more.
  std::function<void()> page_started;
  // The user or the desktop asks to close the window. It stays as it is: the listener
  // decides.
  std::function<void()> close_requested;
  // The web view could not be made (the window stays empty). WebView2 makes it some time
  // after the window, so this may come after open_window() has returned.
  std::function<void(std::string error)> failed;
};

// A window with its web view. Every call belongs to the UI thread.
class WebWindow {
 public:
  virtual ~WebWindow() = default;

  // Placed at the start of every page loaded from now on, in the order added.
  virtual void add_page_script(std::string_view source) = 0;
  virtual void load(const std::string& url) = 0;
  virtual void evaluate(const std::string& script) = 0;
  // The address of the page shown now; empty before the first load.
  virtual std::string url() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  // Gives the window the input focus, bringing it to the foreground.
  virtual void focus() = 0;
  // Restores the window when it is minimized, otherwise nothing.
  virtual void unminimize() = 0;
};

struct WebHostOptions {
  // The program's name on the desktop, given before the engine starts: the window class
  // that a desktop entry's StartupWMClass names.
  std::string program_name;
  // Test programs: the page's console messages go to standard output.
  bool page_console_to_stdout = false;
  // Windows: the desktop ends the session (log-off, shut-down). Called on the UI thread;
  // the process may be ended as soon as it returns, so whatever must happen at exit
  // happens inside it. (On Linux the session's end comes as a signal, which ends run().)
  std::function<void()> session_ending;
};

class WebHost {
 public:
  using Server = std::function<ServedFile(std::string_view path)>;

  virtual ~WebHost() = default;

  // Answers every request of a web view for `scheme` with `server` (on the UI thread).
  // Called before any window opens.
  virtual void serve(std::string_view scheme, Server server) = 0;
  // Creates the window with its web view, loading nothing yet (UI thread).
  virtual std::unique_ptr<WebWindow> open_window(const WindowConfig& config, const WindowIcon& icon,
                                                 WindowEvents events) = 0;

  // Runs `task` on the UI thread soon, never within the caller. Any thread may post.
  virtual void post(std::function<void()> task) = 0;
  // Runs the event loop on this thread until quit(), or until the desktop asks the
  // process to end (on Linux: SIGTERM, SIGINT or SIGHUP), which ends it as quit() does.
  virtual void run() = 0;
  virtual void quit() = 0;
};

// The back end of this build. Fails when it cannot reach the desktop (no display).
Expected<std::unique_ptr<WebHost>, std::string> make_web_host(const WebHostOptions& options);

}  // namespace qv::shell
