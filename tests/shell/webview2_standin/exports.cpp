// The loader's exports, as a program finds them with GetProcAddress.
#include <shlobj.h>

#include "support.hpp"
#include "web_view.hpp"

using namespace qv::standin;

extern "C" {

// Every environment request is reported as one JSON line, with null for a folder not given and
// only whether options were passed, so a test can check what the program chose.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  qv::Json line{{"environment", {{"browser_folder", browser_folder == nullptr ? qv::Json() : qv::Json(utf8(browser_folder))},
                             {"user_data_folder", user_data_folder == nullptr ? qv::Json() : qv::Json(utf8(user_data_folder))},
                             {"options", options != nullptr}}}};
  report(line);
  // Only where the runtime could make it: a user-data folder that cannot be created fails.
  if (user_data_folder != nullptr && *user_data_folder != L'\0') {
    const int made = SHCreateDirectoryExW(nullptr, user_data_folder, nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return HRESULT_FROM_WIN32(made);
  }
  // The handler is shared so it outlives the caller's own reference; the completion runs later
  // from the posted task, never inside this call, and gets a new Environment each time.
  auto done = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  post_task([done] {
    auto environment = make<Environment>();
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2Environment(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The plain form is the options form with every argument null, so no user-data folder is
  // created.
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  return give_text(kStandInVersion, version);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR a, PCWSTR b, int* result) {
  if (a == nullptr || b == nullptr || result == nullptr) return E_POINTER;
  // Lengths of -1 read both strings up to their terminators; CSTR_LESS_THAN maps to -1,
  // CSTR_GREATER_THAN to 1 and any other result to 0, so "1.0" against "2.0" gives -1.
  const int order = CompareStringOrdinal(a, -1, b, -1, FALSE);
  *result = order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
  return S_OK;
}

}  // extern "C"
