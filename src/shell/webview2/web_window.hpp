#pragma once
// The window "main" with its WebView2 web view, created on the UI thread. The web view
// comes some time after the window (the runtime creates it asynchronously): scripts and a
// page load asked for before are applied once it is there.
//
// What it uses of the runtime: CreateCoreWebView2EnvironmentWithOptions (no browser
// folder, no options); the environment's CreateCoreWebView2Controller and
// CreateWebResourceResponse; the controller's get_CoreWebView2, put_Bounds, put_IsVisible,
// MoveFocus, Close and, when it has ICoreWebView2Controller4, put_AllowExternalDrop; the
// settings' put_IsZoomControlEnabled; the web view's AddWebResourceRequestedFilter,
// add_WebResourceRequested (get_Request, the request's get_Uri, put_Response),
// add_WebMessageReceived (TryGetWebMessageAsString), add_ContentLoading,
// add_NavigationStarting (get_Uri, put_Cancel), add_NewWindowRequested (put_Handled),
// AddScriptToExecuteOnDocumentCreated, Navigate, ExecuteScript and get_Source.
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
