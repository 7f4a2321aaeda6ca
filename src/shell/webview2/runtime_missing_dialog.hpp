#pragma once
#include <windows.h>

namespace qv::shell::webview2 {

// The modal "Error" dialog shown when no WebView2 runtime is installed for this user;
// returns once the user has closed it.
void show_runtime_missing_dialog(HWND owner);

// Whether the loader's answer means that no runtime is installed.
inline bool means_runtime_missing(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

}  // namespace qv::shell::webview2
