#include "platform/single_instance.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A folder is private when it is a real folder (no link) of this user with no access for
// group or others.
bool is_private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, text.data(), text.size());
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Connects to a running instance's endpoint; -1 when none listens there.
int connect_endpoint(const std::filesystem::path& path) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Expected<std::filesystem::path, std::string> instance_runtime_dir(std::string_view identifier) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    std::filesystem::path dir(xdg);
    if (is_private_dir(dir)) return dir;
  }
  std::filesystem::path dir =
      std::filesystem::path("/tmp") / (std::string(identifier) + "-" + std::to_string(::geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return unexpected(errno_text("cannot create runtime folder"));
  if (!is_private_dir(dir)) return unexpected("runtime folder " + dir.string() + " is not a private folder of this user");
  return dir;
}

Expected<SingleInstance, std::string> SingleInstance::start(const std::filesystem::path& dir,
                                                            std::string_view identifier,
                                                            std::string_view handover_message) {
  SingleInstance guard;
  const std::filesystem::path lock_path = dir / (std::string(identifier) + "-sim");
  guard.socket_path_ = dir / (std::string(identifier) + "-siw");

  guard.lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (guard.lock_fd_ < 0) return unexpected(errno_text("cannot open the instance lock"));
  int locked;
  do {
    locked = ::flock(guard.lock_fd_, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);

  if (locked != 0) {
    if (errno != EWOULDBLOCK) return unexpected(errno_text("cannot take the instance lock"));
    ::close(guard.lock_fd_);
    guard.lock_fd_ = -1;
    guard.role_ = Role::Ordinary;
    int fd = connect_endpoint(guard.socket_path_);
    if (fd < 0) return guard;  // still starting or already ending
    bool sent = write_all(fd, handover_message);
    if (sent) {
      ::shutdown(fd, SHUT_WR);
      // Wait for the answer; an end of stream means the instance went away meanwhile,
      // which counts as handled as well: the message reached it.
      char ack;
      ssize_t n;
      do {
        n = ::read(fd, &ack, 1);
      } while (n < 0 && errno == EINTR);
      guard.role_ = Role::HandedOver;
    }
    ::close(fd);
    return guard;
  }

  // First instance. A socket file left by an instance that died is ours to replace: the
  // lock proves that no live instance owns it.
  sockaddr_un addr;
  if (!fill_address(guard.socket_path_, addr)) return unexpected("instance endpoint path too long");
  guard.listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (guard.listen_fd_ < 0) return unexpected(errno_text("cannot create the instance endpoint"));
  ::unlink(guard.socket_path_.c_str());
  if (::bind(guard.listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(guard.listen_fd_, 16) != 0)
    return unexpected(errno_text("cannot listen on the instance endpoint"));
  guard.role_ = Role::First;
  return guard;
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept { *this = std::move(other); }

SingleInstance& SingleInstance::operator=(SingleInstance&& other) noexcept {
  if (this != &other) {
    release();
    role_ = other.role_;
    lock_fd_ = std::exchange(other.lock_fd_, -1);
    listen_fd_ = std::exchange(other.listen_fd_, -1);
    socket_path_ = std::move(other.socket_path_);
    other.socket_path_.clear();
  }
  return *this;
}

SingleInstance::~SingleInstance() { release(); }

int SingleInstance::accept_same_user() const {
  if (listen_fd_ < 0) return -1;
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid()) return fd;
    ::close(fd);
  }
}

void SingleInstance::release() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);  // closing drops the flock
    lock_fd_ = -1;
  }
}

void acknowledge_handover(int fd) {
  const char ack = 1;
  (void)write_all(fd, std::string_view(&ack, 1));
}

}  // namespace qv
