#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/posix/handover_endpoint.hpp"
#include "platform/posix/handover_wire.hpp"
#include "platform/posix/os_error.hpp"
#include "platform/posix/runtime_dir.hpp"
#include "platform/posix/unique_fd.hpp"

namespace qv {

struct SingleInstance::Native {
  UniqueFd lock;
  std::filesystem::path socket_path;
  std::unique_ptr<HandoverEndpoint> endpoint;
};

namespace {

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Connects to a running instance's endpoint; an empty handle when none listens there.
UniqueFd connect_endpoint(const std::filesystem::path& path) {
  const std::optional<sockaddr_un> addr = unix_address(path);
  if (!addr) return {};
  UniqueFd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (!fd) return {};
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    if (errno != EINTR) return {};
  }
  return fd;
}

// Sends the message and waits for the answer. Once connected, the message was the running
// instance's to take: a send it cut short (a message it refused as too large, a connection
// it dropped) or an end of stream before the answer counts as handled as well.
bool hand_over(const std::filesystem::path& socket_path, const Handover& message) {
  UniqueFd fd = connect_endpoint(socket_path);
  if (!fd) return false;  // still starting or already ending
  if (!send_all(fd.get(), frame_handover(kHandoverMessageId, encode_handover_text(message)))) return true;
  ::shutdown(fd.get(), SHUT_WR);
  char ack;
  while (::recv(fd.get(), &ack, 1, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

SingleInstance::SingleInstance() : native_(std::make_unique<Native>()) {}

SingleInstance::~SingleInstance() { release(); }

Expected<SingleInstance::Role, std::string> SingleInstance::start(std::string_view identifier,
                                                                  const Handover& message) {
  auto dir = instance_runtime_dir(identifier);
  if (!dir) return unexpected(std::move(dir).error());
  const std::filesystem::path lock_path = *dir / (std::string(identifier) + "-sim");
  native_->socket_path = *dir / (std::string(identifier) + "-siw");

  UniqueFd lock{::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)};
  if (!lock) return unexpected(errno_text("cannot open the instance lock"));
  int locked;
  do {
    locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    native_->lock = std::move(lock);
    return Role::First;
  }
  if (errno != EWOULDBLOCK) return unexpected(errno_text("cannot take the instance lock"));
  return hand_over(native_->socket_path, message) ? Role::HandedOver : Role::Ordinary;
}

Expected<void, std::string> SingleInstance::listen(Callback callback) {
  if (!native_->lock) return unexpected(std::string("only the first instance listens for hand-overs"));
  if (native_->endpoint) return unexpected(std::string("already listening for hand-overs"));
  auto endpoint = HandoverEndpoint::open(native_->socket_path, std::move(callback));
  if (!endpoint) return unexpected(std::move(endpoint).error());
  native_->endpoint = std::move(*endpoint);
  return {};
}

void SingleInstance::release() {
  native_->endpoint.reset();  // closes the endpoint and removes its socket file
  native_->lock.reset();      // closing drops the flock
}

}  // namespace qv
