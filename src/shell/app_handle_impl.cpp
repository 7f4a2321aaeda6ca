#include "shell/app_handle_impl.hpp"

#include "platform/known_folders.hpp"
#include "platform/url_opener.hpp"
#include "shell/web_host.hpp"

namespace qv::shell {

Expected<std::filesystem::path, std::string> ShellAppHandle::app_local_data_dir() const {
  return default_app_local_data_dir();
}

Expected<std::filesystem::path, std::string> ShellAppHandle::resource_dir() const { return executable_dir(); }

void ShellAppHandle::open_url(const std::string& url) {
  if (host_ != nullptr) host_->post([url] { open_with_default_program(url); });
}

}  // namespace qv::shell
