// The web host on Windows with WebView2: the thread's message loop, our scheme answered
// through the web view's resource requests, and a top-level window holding one web view
// per window. The runtime's loader is loaded once, when the host is made.
#include "shell/web_host.hpp"

#include <windows.h>
#include <objbase.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/known_folders.hpp"
#include "platform/windows/system_text.hpp"
#include "shell/webview2/page_address.hpp"
#include "shell/webview2/web_window.hpp"

namespace qv::shell {
namespace {

using webview2::HostShared;

constexpr const wchar_t* kPostClass = L"QuorvantaVpnUiTasks";
constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;

// The web view's profile lies in the per-user data folder: beside the program, in Program
// Files, it could not be created.
std::wstring user_data_folder() {
  auto base = default_app_local_data_dir();
  if (!base) return {};
  const std::filesystem::path folder = *base / "EBWebView";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder.wstring();
}

class WebView2Host final : public WebHost {
 public:
  using Task = std::function<void()>;

  static Expected<std::unique_ptr<WebHost>, std::string> create(const WebHostOptions& options) {
    // WebView2 wants a single-threaded apartment on its UI thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return unexpected("COM could not be started: " + system_error_text(static_cast<DWORD>(com)));
    std::unique_ptr<WebView2Host> host(new WebView2Host(options));
    if (auto made = host->make_task_window(); !made) return unexpected(made.error());
    return std::unique_ptr<WebHost>(std::move(host));
  }

  ~WebView2Host() override {
    if (task_window_ != nullptr) ::DestroyWindow(task_window_);
  }
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  void serve(std::string_view scheme, Server server) override {
    shared_.servers[webview2::scheme_origin(scheme)] = std::move(server);
  }

  std::unique_ptr<WebWindow> open_window(const WindowConfig& config, const WindowIcon&, WindowEvents events) override {
    // The loader once, when the first web view is to be made; a missing one fails that.
    if (!loader_ && shared_.loader_error.empty()) {
      auto loaded = webview2::Loader::load();
      if (loaded) {
        loader_.emplace(std::move(*loaded));
        shared_.loader = &*loader_;
      } else {
        shared_.loader_error = loaded.error();
      }
    }
    if (shared_.user_data_folder.empty()) shared_.user_data_folder = user_data_folder();
    return webview2::open_web_window(shared_, config, std::move(events));
  }

  void post(Task task) override {
    auto* held = new Task(std::move(task));
    if (!::PostMessageW(task_window_, kRunTask, 0, reinterpret_cast<LPARAM>(held))) delete held;
  }

  void run() override {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  void quit() override { ::PostMessageW(task_window_, kQuit, 0, 0); }

 private:
  explicit WebView2Host(const WebHostOptions& options) { shared_.session_ending = options.session_ending; }

  Expected<void, std::string> make_task_window() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = task_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kPostClass;
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return unexpected("the UI loop's window class could not be registered: " + last_error_text());
    // Message-only: tasks posted from any thread run here, in modal loops too.
    task_window_ = ::CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (task_window_ == nullptr) return unexpected("the UI loop's window could not be created: " + last_error_text());
    return {};
  }

  static LRESULT CALLBACK task_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunTask) {
      std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
      (*task)();
      return 0;
    }
    if (message == kQuit) {
      ::PostQuitMessage(0);
      return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  HostShared shared_;
  std::optional<webview2::Loader> loader_;
  HWND task_window_ = nullptr;
};

}  // namespace

Expected<std::unique_ptr<WebHost>, std::string> make_web_host(const WebHostOptions& options) {
  return WebView2Host::create(options);
}

}  // namespace qv::shell
