#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "build_settings.hpp"

namespace qv {
namespace {

// Relative values are invalid by the XDG base directory rules and are ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// $<xdg_var>, else ~/<fallback>, joined with the application identifier.
Expected<std::filesystem::path, std::string> per_user_app_dir(const char* xdg_var, const char* fallback) {
  std::filesystem::path base;
  if (auto xdg = absolute_env(xdg_var)) {
    base = *xdg;
  } else if (auto home = home_dir()) {
    base = *home / fallback;
  } else {
    return unexpected(std::string("unknown path"));
  }
  return base / settings::kAppIdentifier;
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
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected(ec.message());
  return exe.parent_path();
}

}  // namespace qv
