#include "shell/app_handle_impl.hpp"

#include "platform/known_folders.hpp"
#include "shell/link_opener.hpp"

namespace qv::shell {

Expected<std::filesystem::path, std::string> ShellAppHandle::app_local_data_dir() const {
  return default_app_local_data_dir();
}

Expected<std::filesystem::path, std::string> ShellAppHandle::resource_dir() const { return executable_dir(); }

void ShellAppHandle::open_url(const std::string& url) { open_with_default_program(url); }

bool ShellAppHandle::manage(std::shared_ptr<AppState> state) {
  std::lock_guard lock(mutex_);
  if (state_) return false;
  state_ = std::move(state);
  return true;
}

std::shared_ptr<AppState> ShellAppHandle::app_state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

}  // namespace qv::shell
