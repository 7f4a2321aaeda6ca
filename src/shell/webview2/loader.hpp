#pragma once
// The WebView2 loader, WebView2Loader.dll, loaded at run time from the program's own folder
// (or System32), never from the current folder or PATH: the program runs with
// administrator rights, and a planted DLL there would run with them.
#include <windows.h>

#include <string>

#include "WebView2.h"
#include "util/expected.hpp"

namespace qv::shell::webview2 {

class Loader {
 public:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                     ICoreWebView2EnvironmentOptions* options,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

  static Expected<Loader, std::string> load();

  Loader(Loader&& other) noexcept;
  Loader& operator=(Loader&&) = delete;
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;
  ~Loader();

  CreateEnvironment create_environment() const { return create_; }

 private:
  Loader(HMODULE module, CreateEnvironment create) : module_(module), create_(create) {}
  HMODULE module_;
  CreateEnvironment create_;
};

}  // namespace qv::shell::webview2
