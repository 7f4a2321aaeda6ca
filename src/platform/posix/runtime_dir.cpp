/*
 * Picks the folder for the single-instance lock and socket: $XDG_RUNTIME_DIR, then a per-uid
 * folder under /tmp, then a folder under the data home. A candidate is accepted only when lstat
 * shows a real folder owned by the effective user with no group or other access.
 */
#include "platform/posix/runtime_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.hpp"
#include "platform/posix/user_dirs.hpp"

namespace qv {
namespace {

// A folder is private when it is a real folder (no link) of this user with no access for
// group or others.
bool is_private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  // lstat, not stat: a symlink fails S_ISDIR and is refused rather than followed.
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

Expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  // EEXIST still goes on to is_private_dir, so a folder that already exists, made earlier or by
  // someone else, is accepted only if private.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return unexpected(std::string("cannot create runtime folder: ") + std::strerror(errno));
  if (!is_private_dir(dir)) return unexpected("runtime folder " + dir.string() + " is not a private folder of this user");
  return {};
}

}  // namespace

Expected<std::filesystem::path, std::string> instance_runtime_dir(std::string_view identifier) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    std::filesystem::path dir(xdg);
    if (is_private_dir(dir)) return dir;
  }
  std::filesystem::path shared =
      std::filesystem::path("/tmp") / (std::string(identifier) + "-" + std::to_string(::geteuid()));
  if (make_private_dir(shared)) return shared;

  auto data_home = xdg_data_home();
  if (!data_home) return unexpected(std::move(data_home).error());
  const std::filesystem::path own = *data_home / std::string(identifier);
  if (auto made = create_own_dir(own); !made) return unexpected("cannot create runtime folder: " + made.error());
  const std::filesystem::path dir = own / "instance";
  if (auto made = make_private_dir(dir); !made) return unexpected(std::move(made).error());
  return dir;
}

}  // namespace qv
