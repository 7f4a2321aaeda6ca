#pragma once
// The shell's application handle: the per-user folders and the link opener.
#include "core/app_handle.hpp"

namespace qv::shell {

class WebHost;

class ShellAppHandle final : public AppHandle {
 public:
  Expected<std::filesystem::path, std::string> app_local_data_dir() const override;
  Expected<std::filesystem::path, std::string> resource_dir() const override;
  // Callable from any thread: the address is handed to the desktop on the UI thread.
  // Dropped while there is no UI loop yet.
  void open_url(const std::string& url) override;

  // The UI loop that opens links; set once it exists.
  void set_host(WebHost& host) { host_ = &host; }

 private:
  WebHost* host_ = nullptr;
};

}  // namespace qv::shell
