/*
 * Creates the program's main window. The class is registered first and an earlier registration is
 * accepted. The configured client size is scaled from 96 DPI to the system DPI and grown to the
 * outer frame for the fixed style. The window is centred in the work area when asked, and self is
 * passed as the creation parameter.
 */
#include "shell/webview2/main_window.hpp"

#include <string>

#include "platform/windows/system_text.hpp"

namespace qv::shell::webview2 {
namespace {

constexpr const wchar_t* kClassName = L"QuorvantaVpnMainWindow";
constexpr int kIconGroup = 32512;
// Fixed size: no sizing border and no maximize box.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

HICON program_icon(int size) {
  // LR_SHARED makes the system own the icon, so it is never destroyed here.
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR | LR_SHARED));
}

Expected<void, std::string> register_class(WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // Win32 convention: a system colour index plus one stands for that colour's brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  window_class.hIcon = program_icon(::GetSystemMetrics(SM_CXICON));
  window_class.hIconSm = program_icon(::GetSystemMetrics(SM_CXSMICON));
  // A second call finds the class already registered and goes on, but keeps the first call's
  // window procedure.
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return unexpected("the window class could not be registered: " + last_error_text());
  return {};
}

}  // namespace

Expected<HWND, std::string> create_main_window(const WindowConfig& config, WNDPROC procedure, void* self,
                                               FrameSize& size) {
  if (auto registered = register_class(procedure); !registered) return unexpected(registered.error());
  // The manifest declares the program DPI-aware: the logical size is scaled here.
  const UINT dpi = ::GetDpiForSystem();
  // Example: a width of 400 at 144 DPI gives MulDiv(400, 144, 96) = 600 client pixels.
  // AdjustWindowRectEx then widens that by the caption and borders of kStyle.
  RECT frame{0, 0, ::MulDiv(config.width, static_cast<int>(dpi), 96), ::MulDiv(config.height, static_cast<int>(dpi), 96)};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  size = {frame.right - frame.left, frame.bottom - frame.top};

  // The full screen is the fallback if the work-area query fails and leaves the rect untouched.
  RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Without centring, the system chooses the position.
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (config.center) {
    // Example: a work area of 0 to 1920 and an outer width of 616 give x = (1920 - 616) / 2 = 652.
    x = work.left + (work.right - work.left - size.width) / 2;
    y = work.top + (work.bottom - work.top - size.height) / 2;
  }
  const std::wstring title = to_wide(config.title);
  HWND window = ::CreateWindowExW(0, kClassName, title.c_str(), kStyle, x, y, size.width, size.height, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), self);
  if (window == nullptr) return unexpected("the window could not be created: " + last_error_text());
  return window;
}

}  // namespace qv::shell::webview2
