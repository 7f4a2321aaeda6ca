#include "platform/url_opener.hpp"

#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/system_text.hpp"

namespace qv {

Expected<void, std::string> open_with_default_program(const std::string& url) {
  if (auto refusal = url_opener_refusal(url)) return unexpected(std::move(*refusal));
  const std::wstring target = to_wide(url);
  // Protocol handlers may be COM objects, which want COM on the calling thread; a thread
  // that has it already keeps it as it is.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No error box of the system's: the outcome is nobody's business. Done before returning.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;  // the handler's default verb ("open" for web addresses)
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool opened = ::ShellExecuteExW(&info) != 0;
  const DWORD error = opened ? 0 : ::GetLastError();
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!opened) return unexpected(system_error_text(error));
  return {};
}

}  // namespace qv
