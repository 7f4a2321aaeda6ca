#include "platform/files.hpp"
#include "platform/posix/os_error.hpp"
#include "platform/posix/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qv {
namespace {

constexpr const char* kNotRegular = "Not a regular file";

// Removes what stands in a file's place: anything but a folder.
bool remove_in_the_way(const std::filesystem::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(file.c_str()) == 0;
}

// Opens the file for writing without following a link and without blocking on a pipe,
// and without truncating anything yet. A link, a pipe, a socket, a device, or a file that
// shares its data with another name is removed once and a new file made in its place;
// whatever appears there meanwhile is refused.
Expected<UniqueFd, std::string> open_own_regular_file(const std::filesystem::path& file) {
  for (int attempt = 0;; ++attempt) {
    const int exclusive = attempt == 0 ? 0 : O_EXCL;
    UniqueFd fd{::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | exclusive, 0600)};
    if (!fd) {
      const int err = errno;
      // ELOOP: a symbolic link; ENXIO: a pipe or socket that nobody reads.
      if (attempt == 0 && (err == ELOOP || err == ENXIO) && remove_in_the_way(file)) continue;
      return unexpected(os_error(err));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return unexpected(os_error(errno));
    if (S_ISREG(st.st_mode) && st.st_nlink <= 1) return fd;
    fd.reset();
    if (attempt == 0 && remove_in_the_way(file)) continue;
    return unexpected(std::string(kNotRegular));
  }
}

}  // namespace

Expected<void, std::string> create_dir_all(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return unexpected(ec.message());
  return {};
}

Expected<void, std::string> create_own_dir(const std::filesystem::path& dir) {
  if (const auto parent = dir.parent_path(); !parent.empty() && parent != dir) {
    if (auto made = create_dir_all(parent); !made) return made;
  }
  for (int attempt = 0;; ++attempt) {
    if (::mkdir(dir.c_str(), 0700) == 0) return {};
    if (errno != EEXIST) return unexpected(os_error(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
      if (errno == ENOENT && attempt == 0) continue;  // gone meanwhile
      return unexpected(os_error(errno));
    }
    if (S_ISDIR(st.st_mode)) return {};
    if (!S_ISLNK(st.st_mode)) return unexpected(os_error(ENOTDIR));
    // A second link planted after the first was removed is refused.
    if (attempt > 0) return unexpected(os_error(ELOOP));
    if (::unlink(dir.c_str()) != 0 && errno != ENOENT) return unexpected(os_error(errno));
  }
}

bool is_own_dir(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view bytes) {
  auto opened = open_own_regular_file(file);
  if (!opened) return unexpected(std::move(opened).error());
  UniqueFd fd = std::move(*opened);
  while (::ftruncate(fd.get(), 0) != 0) {
    if (errno != EINTR) return unexpected(os_error(errno));
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd.close() != 0) return unexpected(os_error(errno));
  return {};
}

Expected<std::string, std::string> read_file(const std::filesystem::path& file, std::size_t max_bytes) {
  // O_NONBLOCK: opening a pipe must not wait for a writer; O_NOFOLLOW: a link is refused.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return unexpected(os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unexpected(os_error(errno));
  if (S_ISDIR(st.st_mode)) return unexpected(os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return unexpected(std::string(kNotRegular));
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) return unexpected(os_error(EFBIG));

  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (static_cast<std::size_t>(n) > max_bytes - out.size()) return unexpected(os_error(EFBIG));
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Expected<void, std::string> remove_file(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0) return unexpected(os_error(errno));
  return {};
}

bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace qv
