#pragma once
// The window "main" with its WebView2 web view, created on the UI thread. The web view
// comes some time after the window (the runtime creates it asynchronously): scripts and a
// page load asked for before are applied once it is there.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/web_host.hpp"
#include "shell/webview2/loader.hpp"

namespace qv::shell::webview2 {

// What the windows share with their host.
struct HostShared {
  Loader* loader = nullptr;  // null when it could not be loaded
  std::string loader_error;
  std::wstring user_data_folder;
  // The served origins ("http://qvapp.localhost") with their servers.
  std::map<std::string, WebHost::Server> servers;
  // The desktop ends the session (log-off, shut-down).
  std::function<void()> session_ending;
};

std::unique_ptr<WebWindow> open_web_window(HostShared& shared, const WindowConfig& config, WindowEvents events);

}  // namespace qv::shell::webview2
