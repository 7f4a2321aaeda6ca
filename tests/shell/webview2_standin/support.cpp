#include "support.hpp"

#include <cstdio>
#include <memory>
#include <mutex>

namespace qv::standin {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  // A first call with no buffer returns the length in UTF-16 units, and a second call fills the
  // string: "héllo" is 6 bytes but 5 wide characters.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

HRESULT give_text(std::string_view utf8_text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::wstring text = wide(utf8_text);
  // One more unit is allocated for the terminating NUL, and CoTaskMemAlloc is used so the caller
  // frees the string with CoTaskMemFree.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

const std::wstring& work_folder() {
  // The variable is read once, on first use, and later changes to the environment are not seen.
  static const std::wstring folder = [] {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"QV_STANDIN_DIR", buffer, MAX_PATH);
    // 0 means unset; a result of MAX_PATH or more is the size the buffer would need, so too long a
    // path also yields empty.
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
  }();
  return folder;
}

void report(const Json& line) {
  static std::mutex mutex;
  if (work_folder().empty()) return;
  // The text is formatted before the lock is taken, so the lock covers only the file write.
  const std::string text = write_json(line) + "\n";
  std::lock_guard lock(mutex);
  // The file is opened and closed for each line; "ab" appends without newline translation.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen((work_folder() + L"\\report.jsonl").c_str(), L"ab"), fclose);
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file.get());
}

void note_missing_interface(REFIID iid) {
  wchar_t text[64];
  // A braced GUID needs 39 characters including the NUL, so 64 is enough.
  if (StringFromGUID2(iid, text, 64) > 0) report({{"missing_interface", utf8(text)}});
}

HRESULT ignored_event(EventRegistrationToken* token) {
  // Tokens start at 1,000,001, while HandlerList's begin at 1.
  static INT64 next = 1'000'000;
  if (token == nullptr) return E_POINTER;
  token->value = ++next;
  return S_OK;
}

namespace {

constexpr UINT kRunTask = WM_APP + 1;

struct Timer {
  std::function<void()> tick;
};

LRESULT CALLBACK task_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTask) {
    // Takes ownership of the function that post_task boxed, so it is deleted after it runs.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  if (message == WM_TIMER) {
    // The Timer pointer itself serves as the timer id in `every`, and WM_TIMER carries that id in
    // wparam.
    auto* timer = reinterpret_cast<Timer*>(wparam);
    timer->tick();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A message-only window on the UI thread: tasks and timers arrive through its queue.
HWND task_window() {
  static const HWND window = [] {
    WNDCLASSW type{};
    type.lpfnWndProc = task_window_proc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"QvStandInTasks";
    RegisterClassW(&type);
    // HWND_MESSAGE makes the window message-only; its messages are handled on the thread that made
    // it.
    return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  }();
  return window;
}

}  // namespace

void post_task(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  // If posting fails, the box is deleted and the task never runs.
  if (!PostMessageW(task_window(), kRunTask, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
}

void every(UINT ms, std::function<void()> tick) {
  // Lives as long as the process: the timer is never killed.
  auto* timer = new Timer{std::move(tick)};
  // No callback is given, so each tick arrives as WM_TIMER through task_window_proc.
  SetTimer(task_window(), reinterpret_cast<UINT_PTR>(timer), ms, nullptr);
}

}  // namespace qv::standin
