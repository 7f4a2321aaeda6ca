#pragma once
// The shell's application handle: the per-user folders, the link opener and the state
// store that the core sees.
#include <mutex>

#include "lib/app_handle.hpp"

namespace qv::shell {

class ShellAppHandle final : public AppHandle {
 public:
  Expected<std::filesystem::path, std::string> app_local_data_dir() const override;
  Expected<std::filesystem::path, std::string> resource_dir() const override;
  void open_url(const std::string& url) override;
  bool manage(std::shared_ptr<AppState> state) override;
  std::shared_ptr<AppState> app_state() const override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> state_;
};

}  // namespace qv::shell
