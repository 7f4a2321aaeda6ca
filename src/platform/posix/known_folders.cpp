/*
 * Derives the per-user data and config folders as an XDG base folder plus the application
 * identifier, and the executable's folder from the /proc/self/exe link; errors come back as text.
 */
#include "platform/known_folders.hpp"

#include <system_error>

#include "build_settings.hpp"
#include "platform/posix/user_dirs.hpp"

namespace qv {
namespace {

// The base folder joined with the application identifier.
Expected<std::filesystem::path, std::string> per_user_app_dir(const char* xdg_var, const char* fallback) {
  auto base = xdg_base_dir(xdg_var, fallback);
  if (!base) return base;
  return *base / settings::kAppIdentifier;
}

}  // namespace

Expected<std::filesystem::path, std::string> default_app_local_data_dir() {
  return per_user_app_dir("XDG_DATA_HOME", ".local/share");
}

Expected<std::filesystem::path, std::string> default_app_config_dir() {
  return per_user_app_dir("XDG_CONFIG_HOME", ".config");
}

Expected<std::filesystem::path, std::string> executable_dir() {
  std::error_code ec;
  // The link names the running program's file, so its parent folder is the answer.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected(ec.message());
  return exe.parent_path();
}

}  // namespace qv
