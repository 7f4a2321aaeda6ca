/*
 * Shows a blocking error box when no WebView2 runtime is found, owned by the given window.
 */
#include "shell/webview2/runtime_missing_dialog.hpp"

namespace qv::shell::webview2 {

// MessageBoxW runs its own modal loop and returns only after OK is pressed.
void show_runtime_missing_dialog(HWND owner) {
  ::MessageBoxW(owner,
                L"The Microsoft Edge WebView2 Runtime was not found. Please install it; it can be downloaded from "
                L"Microsoft's page https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
                L"It may be installed for another user account, but it is not installed for this one.",
                L"Error", MB_OK | MB_ICONERROR);
}

}  // namespace qv::shell::webview2
