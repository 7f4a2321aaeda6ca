#include "platform/files.hpp"
#include "platform/posix/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qv {
namespace {

std::string os_error(int err) { return std::system_category().message(err); }

constexpr const char* kNotRegular = "Not a regular file";

}  // namespace

Expected<void, std::string> create_dir_all(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return unexpected(ec.message());
  return {};
}

Expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view bytes) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return unexpected(os_error(errno));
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
