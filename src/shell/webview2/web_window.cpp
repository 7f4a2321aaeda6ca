/*
 * Hosts one top-level Win32 window whose WebView2 web view is built afterwards in two asynchronous
 * runtime steps: first the environment, then the controller. Calls to add scripts or load a page
 * that arrive before the view exists are held in scripts_ and pending_load_, and on_controller
 * replays them. Requests to the origins in HostShared's servers are answered in-process, and
 * navigation to any other address is cancelled. Every completion callback shares the alive_ flag,
 * so one that arrives after the object is destroyed does nothing. Failures at each step are
 * reported through events.failed.
 */
#include "shell/webview2/web_window.hpp"

#include <shlwapi.h>

#include <utility>
#include <vector>

#include "platform/windows/system_text.hpp"
#include "shell/webview2/com_handler.hpp"
#include "shell/webview2/main_window.hpp"
#include "shell/webview2/page_address.hpp"
#include "shell/webview2/runtime_missing_dialog.hpp"

namespace qv::shell::webview2 {
namespace {

// Formats the code as 0x plus eight hex digits, then the system's message in parentheses. The
// 16-byte buffer fits the 10 characters and the terminator.
std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return std::string(code) + " (" + system_error_text(static_cast<DWORD>(result)) + ")";
}

// Takes a text the web view allocated with CoTaskMemAlloc.
std::string take_text(LPWSTR text) {
  // A null pointer gives an empty string, and nothing is freed.
  if (text == nullptr) return {};
  // The text is converted before it is freed, so only the UTF-8 copy outlives the call and the
  // caller must not use the pointer afterwards.
  std::string utf8 = to_utf8(text);
  ::CoTaskMemFree(text);
  return utf8;
}

// Holds `shared_` by reference, so the HostShared passed in must outlive every window. The
// window's user data and the runtime callbacks all hold `this`.
class WebView2Window final : public WebWindow {
 public:
  WebView2Window(HostShared& shared, WindowEvents events) : shared_(shared), events_(std::move(events)) {}

  // The alive flag is cleared first, so runtime callbacks still in flight find a dead window. The
  // user-data pointer is zeroed before DestroyWindow, so messages sent during destruction reach
  // DefWindowProcW rather than this object.
  ~WebView2Window() override {
    *alive_ = false;
    if (controller_) controller_->Close();
    if (window_ != nullptr) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      ::DestroyWindow(window_);
    }
  }

  // Copying is disabled because the window's user data and the lambdas capture `this`.
  WebView2Window(const WebView2Window&) = delete;
  WebView2Window& operator=(const WebView2Window&) = delete;

  // The window at once; the web view follows when the runtime has made it.
  Expected<void, std::string> create(const WindowConfig& config) {
    // `this` is handed over for window_procedure to find on later messages. frame_ is passed as
    // well, and WM_GETMINMAXINFO reads it later.
    auto window = create_main_window(config, window_procedure, this, frame_);
    if (!window) return unexpected(window.error());
    window_ = *window;
    return {};
  }

  // Asks the runtime for its environment; a failure is reported through `failed`, after
  // the "Error" dialog when there is no runtime.
  void start_web_view() {
    // Without a loader the stored loader error is reported, and the runtime is never asked.
    if (shared_.loader == nullptr) return fail(shared_.loader_error);
    // The handler holds its own copy of the shared flag, so the flag outlives this object.
    auto alive = alive_;
    auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this, alive](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
          if (*alive) on_environment(result, environment);
          return S_OK;
        });
    // Calls the loader's environment-creation function with no browser folder and no options, and
    // with the shared user-data folder.
    const HRESULT started = shared_.loader->create_environment()(nullptr, shared_.user_data_folder.c_str(), nullptr,
                                                                  done.Get());
    // If the call fails at once, the same failure path runs directly with that code and a null
    // environment.
    if (FAILED(started)) on_environment(started, nullptr);
  }

  void add_page_script(std::string_view source) override {
    const std::wstring script = to_wide(source);
    // Queued scripts are kept in the order they were added and applied before the pending
    // navigation.
    if (view_) add_script_now(script);
    else scripts_.push_back(script);
  }

  void load(const std::string& url) override {
    // Before the view exists only the last requested URL is kept; an earlier one is overwritten.
    if (view_) view_->Navigate(to_wide(url).c_str());
    else pending_load_ = url;
  }

  // Before the web view exists there is no page to run it in.
  void evaluate(const std::string& script) override {
    // The script's result is discarded through a no-op completion handler.
    if (view_) view_->ExecuteScript(to_wide(script).c_str(), ignore_script_result().Get());
  }

  // Gives an empty string before the view exists or when the runtime cannot report its source.
  std::string url() const override {
    if (!view_) return {};
    LPWSTR source = nullptr;
    if (FAILED(view_->get_Source(&source))) return {};
    return take_text(source);
  }

  // A minimized window stays minimized and is not activated; otherwise it is shown as it was.
  void show() override { ::ShowWindow(window_, ::IsIconic(window_) ? SW_SHOWMINNOACTIVE : SW_SHOW); }
  void hide() override { ::ShowWindow(window_, SW_HIDE); }
  // Focus is also passed into the web view so that keyboard input reaches the page.
  void focus() override {
    ::SetForegroundWindow(window_);
    ::SetFocus(window_);
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void unminimize() override {
    // Only a minimized window is restored; a normal or maximized one keeps its state.
    if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE stores the creation parameter as user data, so messages from then on can find
    // the object.
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WebView2Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE, and any after the destructor zeroed the pointer, take the
    // default path.
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_CLOSE:
        // The listener decides what becomes of the window.
        if (self->events_.close_requested) self->events_.close_requested();
        // Returning 0 without DefWindowProcW keeps the window from being destroyed here.
        return 0;
      case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        // A positive frame width pins both the minimum and maximum track size, and the maximized
        // size, to the frame. For example, a 400 by 600 frame cannot be resized. A width of 0
        // leaves the system limits unchanged.
        if (self->frame_.width > 0) {
          limits->ptMinTrackSize = limits->ptMaxTrackSize = {self->frame_.width, self->frame_.height};
          limits->ptMaxSize = limits->ptMinTrackSize;
        }
        return 0;
      }
      case WM_SIZE:
        self->fit_web_view();
        return 0;
      // Focus reaches the page only once the controller exists; on_controller covers the earlier
      // case.
      case WM_SETFOCUS:
        if (self->controller_) self->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
      case WM_QUERYENDSESSION:
        // The window always agrees to let the session end.
        return TRUE;
      case WM_ENDSESSION:
        // The process may be ended as soon as this returns: the program's exit runs here.
        if (wparam != 0 && self->shared_.session_ending) self->shared_.session_ending();
        return 0;
      default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
  }

  void fail(const std::string& error) {
    if (events_.failed) events_.failed(error);
  }

  // A runtime-missing code shows the dialog before the failure is reported. Any other failure, or
  // a null environment, gives the message with the HRESULT text. The environment is kept for
  // CreateWebResourceResponse later on.
  void on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (means_runtime_missing(result)) {
      show_runtime_missing_dialog(window_);
      return fail("the WebView2 runtime is not installed");
    }
    if (FAILED(result) || environment == nullptr)
      return fail("the WebView2 environment could not be created: " + hresult_text(result));
    environment_ = environment;
    auto alive = alive_;
    auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this, alive](HRESULT created, ICoreWebView2Controller* controller) -> HRESULT {
          if (*alive) on_controller(created, controller);
          return S_OK;
        });
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_, done.Get());
    // A synchronous failure takes the same path as a failed completion.
    if (FAILED(started)) on_controller(started, nullptr);
  }

  // Steps run in a fixed order: configure, size, show and focus, then the queued scripts, then the
  // pending load. Scripts registered before Navigate apply to its first document.
  void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr)
      return fail("the web view could not be created: " + hresult_text(result));
    controller_ = controller;
    if (FAILED(controller_->get_CoreWebView2(&view_)) || !view_) {
      // view_ is reset so it stays null, and later calls keep queuing instead of touching a
      // missing view.
      view_.Reset();
      return fail("the web view could not be created: the controller holds no web view");
    }
    // After a configure failure, neither the queued scripts nor the pending load are applied.
    if (auto configured = configure(); !configured) return fail(configured.error());
    fit_web_view();
    controller_->put_IsVisible(TRUE);
    // WM_SETFOCUS may have arrived before the controller existed, so focus is moved in here when
    // the window already holds it.
    if (::GetFocus() == window_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    for (const auto& script : scripts_) add_script_now(script);
    scripts_.clear();
    // std::exchange empties pending_load_ while taking it, so the load runs only once.
    if (!pending_load_.empty()) view_->Navigate(to_wide(std::exchange(pending_load_, {})).c_str());
  }

  Expected<void, std::string> configure() {
    ComPtr<ICoreWebView2Settings> settings;
    // Turning zoom off is best effort; a failure to get the settings is skipped.
    if (SUCCEEDED(view_->get_Settings(&settings)) && settings) settings->put_IsZoomControlEnabled(FALSE);
    // A file or link dropped onto the window never replaces the page.
    ComPtr<ICoreWebView2Controller4> drops;
    // (The IID constant: mingw links no __uuidof for the SDK's interfaces.)
    if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller4, reinterpret_cast<void**>(drops.GetAddressOf()))) &&
        drops)
      drops->put_AllowExternalDrop(FALSE);

    // One token receives every registration, and none of the handlers is removed through it.
    EventRegistrationToken token{};
    for (const auto& [origin, server] : shared_.servers) {
      const std::wstring filter = to_wide(origin + "/*");
      const HRESULT added = view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      // The first filter that fails ends configuration before any handler is registered.
      if (FAILED(added)) return unexpected("the page's requests could not be claimed: " + hresult_text(added));
    }
    view_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return answer_request(args); })
            .Get(),
        &token);
    view_->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
              LPWSTR text = nullptr;
              // Only text can name a call to answer; anything else is dropped.
              if (args == nullptr || FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return S_OK;
              const std::string message = take_text(text);
              if (events_.message) events_.message(message);
              return S_OK;
            })
            .Get(),
        &token);
    view_->add_ContentLoading(make_handler<ICoreWebView2ContentLoadingEventHandler>(
                                  IID_ICoreWebView2ContentLoadingEventHandler,
                                  [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
                                    if (events_.page_started) events_.page_started();
                                    return S_OK;
                                  })
                                  .Get(),
                              &token);
    // The window shows our own pages only: a link followed in the page or anything else
    // that would navigate elsewhere is cancelled, and no page opens a window.
    view_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
              if (args == nullptr) return S_OK;
              LPWSTR uri = nullptr;
              const std::string url = SUCCEEDED(args->get_Uri(&uri)) ? take_text(uri) : std::string();
              // A URI that cannot be read becomes an empty string and goes through the same check.
              if (!is_served(url)) args->put_Cancel(TRUE);
              return S_OK;
            })
            .Get(),
        &token);
    view_->add_NewWindowRequested(make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                                      IID_ICoreWebView2NewWindowRequestedEventHandler,
                                      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                                        // Marking the request handled without supplying a window
                                        // stops the new window from opening.
                                        if (args != nullptr) args->put_Handled(TRUE);
                                        return S_OK;
                                      })
                                      .Get(),
                                  &token);
    return {};
  }

  // True when the URL lies under any served origin, as path_below decides.
  bool is_served(const std::string& url) const {
    for (const auto& [origin, server] : shared_.servers)
      if (path_below(url, origin)) return true;
    return false;
  }

  // Returns S_OK in every case; when a step fails, no response is set.
  HRESULT answer_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (args == nullptr || !environment_) return S_OK;
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&uri))) return S_OK;
    const std::string url = take_text(uri);
    ServedFile file;
    bool found = false;
    for (const auto& [origin, server] : shared_.servers) {
      // The map is ordered by origin, so the first origin in sort order whose path_below matches
      // serves the request.
      if (auto path = path_below(url, origin)) {
        file = server(*path);
        found = true;
        break;
      }
    }
    // A URL under no origin gets a 404 with an empty text/plain body.
    if (!found) file = ServedFile{404, {}, "text/plain", {}};

    ComPtr<IStream> body;
    // Attach takes over the stream reference that SHCreateMemStream returns. That function copies
    // the bytes, so the stream does not depend on `file`.
    body.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(file.body.data()), static_cast<UINT>(file.body.size())));
    std::wstring headers = L"Content-Type: " + to_wide(file.content_type);
    // Headers are separated by CRLF, and the policy header is added only when the file has one.
    if (!file.csp.empty()) headers += L"\r\nContent-Security-Policy: " + to_wide(file.csp);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const HRESULT made = environment_->CreateWebResourceResponse(
        body.Get(), static_cast<int>(file.status), file.status == 200 ? L"OK" : L"Not Found", headers.c_str(), &response);
    if (SUCCEEDED(made) && response) args->put_Response(response.Get());
    return S_OK;
  }

  // Callers must make sure view_ exists; the completion result is ignored.
  void add_script_now(const std::wstring& script) {
    view_->AddScriptToExecuteOnDocumentCreated(
        script.c_str(), make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
                            .Get());
  }

  static ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> ignore_script_result() {
    return make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                                    [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
  }

  // Before the controller exists this does nothing, and on_controller sizes the view itself once
  // it is created.
  void fit_web_view() {
    if (!controller_) return;
    RECT client{};
    ::GetClientRect(window_, &client);
    controller_->put_Bounds(client);
  }

  HostShared& shared_;
  WindowEvents events_;
  // Shared with every runtime completion handler and cleared in the destructor.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HWND window_ = nullptr;
  FrameSize frame_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  // Scripts waiting for the view, cleared once they are applied.
  std::vector<std::wstring> scripts_;
  // An empty string means no load is pending.
  std::string pending_load_;
};

}  // namespace

// failed is copied before events is moved into the window. If creating the window fails, the error
// is reported, the web view is never started, and the object is still returned.
std::unique_ptr<WebWindow> open_web_window(HostShared& shared, const WindowConfig& config, WindowEvents events) {
  auto failed = events.failed;
  auto window = std::make_unique<WebView2Window>(shared, std::move(events));
  if (auto created = window->create(config); !created) {
    if (failed) failed(created.error());
    return window;
  }
  window->start_web_view();
  return window;
}

}  // namespace qv::shell::webview2
