// The single-instance guard on Windows: the named mutex "<identifier>-sim" is the lock;
// the first instance's hidden message-only window (class "<identifier>-sic", title
// "<identifier>-siw") takes each second start's hand-over as WM_COPYDATA.
#include "platform/single_instance.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/windows/system_text.hpp"
#include "platform/windows/unique_handle.hpp"

namespace qv {
namespace {

HINSTANCE this_module() { return ::GetModuleHandleW(nullptr); }

// The first instance's hidden window, with its window class; owned by the guard.
class HandoverWindow {
 public:
  static Expected<std::unique_ptr<HandoverWindow>, std::string> create(const std::wstring& class_name,
                                                                      const std::wstring& title,
                                                                      SingleInstance::Callback callback) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = this_module();
    window_class.lpszClassName = class_name.c_str();
    // Registered already when this process listened before under the same name.
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return unexpected(last_error_text());
    // Message-only: invisible, without size, never activated, not in the taskbar.
    const HWND window = ::CreateWindowExW(0, class_name.c_str(), title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          this_module(), nullptr);
    if (window == nullptr) {
      std::string error = last_error_text();
      ::UnregisterClassW(class_name.c_str(), this_module());
      return unexpected(std::move(error));
    }
    std::unique_ptr<HandoverWindow> owner(new HandoverWindow(window, class_name, std::move(callback)));
    // Nothing reaches the window procedure before this thread runs its message loop.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner.get()));
    return owner;
  }

  HandoverWindow(const HandoverWindow&) = delete;
  HandoverWindow& operator=(const HandoverWindow&) = delete;

  ~HandoverWindow() {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // nothing is delivered from now on
    // A window is destroyed by its own thread; from another one it is asked to close.
    if (::GetWindowThreadProcessId(window_, nullptr) == ::GetCurrentThreadId()) {
      ::DestroyWindow(window_);
      ::UnregisterClassW(class_name_.c_str(), this_module());
    } else {
      ::PostMessageW(window_, WM_CLOSE, 0, 0);
    }
  }

 private:
  HandoverWindow(HWND window, std::wstring class_name, SingleInstance::Callback callback)
      : window_(window),
        class_name_(std::move(class_name)),
        callback_(std::make_shared<const SingleInstance::Callback>(std::move(callback))) {}

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return ::DefWindowProcW(window, message, wparam, lparam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    const auto* self = reinterpret_cast<const HandoverWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Another identifier is answered as handled and ignored.
    if (data == nullptr || self == nullptr || data->dwData != kHandoverMessageId) return TRUE;
    // Anything larger is dropped unread, as on every system.
    if (data->cbData > kMaxHandoverBytes) return FALSE;
    const std::string_view bytes(data->cbData != 0 ? static_cast<const char*>(data->lpData) : "", data->cbData);
    // The callback may release the guard, and with it this window: hold on to the
    // callback and touch nothing of the window afterwards.
    const auto callback = self->callback_;
    (*callback)(decode_handover_text(bytes));
    return TRUE;
  }

  HWND window_;
  std::wstring class_name_;
  std::shared_ptr<const SingleInstance::Callback> callback_;
};

}  // namespace

struct SingleInstance::Native {
  UniqueHandle mutex;  // the first instance's only
  std::wstring class_name;
  std::wstring title;
  std::unique_ptr<HandoverWindow> window;  // made by listen()
};

SingleInstance::SingleInstance() : native_(std::make_unique<Native>()) {}

SingleInstance::~SingleInstance() { release(); }

Expected<SingleInstance::Role, std::string> SingleInstance::start(std::string_view identifier,
                                                                  const Handover& message) {
  const std::wstring name = to_wide(identifier);
  native_->class_name = name + L"-sic";
  native_->title = name + L"-siw";

  ::SetLastError(ERROR_SUCCESS);
  UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, (name + L"-sim").c_str()));
  const DWORD error = ::GetLastError();
  // A lock made by an instance with other rights may refuse us access: it exists.
  if (!mutex && error != ERROR_ACCESS_DENIED) return unexpected(system_error_text(error));
  if (mutex && error != ERROR_ALREADY_EXISTS) {
    native_->mutex = std::move(mutex);
    return Role::First;
  }
  mutex.reset();  // a second start holds no part of the lock

  // A message-only window is found only below HWND_MESSAGE.
  const HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, native_->class_name.c_str(), native_->title.c_str());
  if (window == nullptr) return Role::Ordinary;  // still starting or already ending

  const std::string text = encode_handover_text(message);
  COPYDATASTRUCT data{};
  data.dwData = kHandoverMessageId;
  // More than the running instance takes would be dropped unread anyway.
  data.cbData = static_cast<DWORD>(std::min<std::size_t>(text.size(), std::size_t{kMaxHandoverBytes} + 1));
  data.lpData = const_cast<char*>(text.data());
  // Windows lets only the process the user just started bring a window to the foreground;
  // this start lends that to the running instance, which brings its window forward.
  DWORD running = 0;
  if (::GetWindowThreadProcessId(window, &running) != 0) ::AllowSetForegroundWindow(running);
  // Comes back once the running instance has handled it. A window gone meanwhile counts as
  // handled as well: the start was the running instance's to take.
  (void)::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return Role::HandedOver;
}

Expected<void, std::string> SingleInstance::listen(Callback callback) {
  if (!native_->mutex) return unexpected(std::string("only the first instance listens for hand-overs"));
  if (native_->window) return unexpected(std::string("already listening for hand-overs"));
  auto window = HandoverWindow::create(native_->class_name, native_->title, std::move(callback));
  if (!window) return unexpected(std::move(window).error());
  native_->window = std::move(*window);
  return {};
}

void SingleInstance::release() {
  native_->window.reset();
  if (native_->mutex) {
    (void)::ReleaseMutex(native_->mutex.get());  // only the thread that took it can; closing is what counts
    native_->mutex.reset();
  }
}

}  // namespace qv
