/*
 * Answers the application handle's requests with platform helpers: the default per-user data
 * folder, the executable's folder for resources, and the desktop's default program for links.
 */
#include "shell/app_handle_impl.hpp"

#include "platform/known_folders.hpp"
#include "platform/url_opener.hpp"

namespace qv::shell {

Expected<std::filesystem::path, std::string> ShellAppHandle::app_local_data_dir() const {
  return default_app_local_data_dir();
}

Expected<std::filesystem::path, std::string> ShellAppHandle::resource_dir() const { return executable_dir(); }

Expected<void, std::string> ShellAppHandle::open_url(const std::string& url) { return open_with_default_program(url); }

}  // namespace qv::shell
