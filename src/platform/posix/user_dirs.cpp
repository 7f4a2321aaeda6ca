/*
 * Resolves an XDG base folder. An absolute environment value wins; otherwise the home folder, from
 * $HOME or else the password database, is joined with a relative fallback.
 */
#include "platform/posix/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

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
  // getpwuid_r writes the entry's strings into this buffer; an entry too large for it makes the
  // call fail, which gives no home folder.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  // A missing or relative home folder counts as none.
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

Expected<std::filesystem::path, std::string> xdg_base_dir(const char* xdg_var, const char* fallback) {
  if (auto xdg = absolute_env(xdg_var)) return *xdg;
  if (auto home = home_dir()) return *home / fallback;
  return unexpected(std::string("unknown path"));
}

}  // namespace qv
