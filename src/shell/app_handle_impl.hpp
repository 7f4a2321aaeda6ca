#pragma once
// The shell's application handle: the per-user folders and the link opener.
#include "core/app_handle.hpp"

namespace qv::shell {

class ShellAppHandle final : public AppHandle {
 public:
  Expected<std::filesystem::path, std::string> app_local_data_dir() const override;
  Expected<std::filesystem::path, std::string> resource_dir() const override;
  // Callable from any thread, with or without a UI loop: the address is handed to the
  // desktop on the calling thread.
  Expected<void, std::string> open_url(const std::string& url) override;
};

}  // namespace qv::shell
