/*
 * Loads WebView2Loader.dll and resolves its environment-creation function. The module is freed on
 * failure or when the Loader is destroyed.
 */
#include "shell/webview2/loader.hpp"

#include <utility>

#include "platform/windows/system_text.hpp"

namespace qv::shell::webview2 {

Expected<Loader, std::string> Loader::load() {
  HMODULE module =
      ::LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr)
    return unexpected("WebView2Loader.dll could not be loaded from the program's folder: " + last_error_text());
  auto* create = ::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (create == nullptr) {
    // The message is built before FreeLibrary, so the last-error text is still the one from
    // GetProcAddress.
    std::string error = "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: " + last_error_text();
    ::FreeLibrary(module);
    return unexpected(std::move(error));
  }
  // The cast goes through void* to turn the FARPROC into the typed function pointer.
  return Loader(module, reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(create)));
}

Loader::Loader(Loader&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), create_(std::exchange(other.create_, nullptr)) {}

Loader::~Loader() {
  if (module_ != nullptr) ::FreeLibrary(module_);
}

}  // namespace qv::shell::webview2
