#include "platform/posix/handover_endpoint.hpp"
#include "platform/posix/os_error.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv {
namespace {

// Connections are read before new ones are accepted: a watch of lower priority is
// dispatched only when no connection is readable, so a flood of new connections cannot
// push out one whose message is already there.
constexpr int kConnectionPriority = G_PRIORITY_DEFAULT;
constexpr int kListenerPriority = G_PRIORITY_DEFAULT + 1;

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace

std::optional<sockaddr_un> unix_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, text.data(), text.size());
  return addr;
}

struct HandoverEndpoint::Connection {
  HandoverEndpoint* endpoint;
  UniqueFd fd;
  HandoverReader reader;
  GlibSource watch;
  GlibSource deadline;
};

Expected<std::unique_ptr<HandoverEndpoint>, std::string> HandoverEndpoint::open(
    const std::filesystem::path& socket_path, SingleInstance::Callback callback) {
  const std::optional<sockaddr_un> addr = unix_address(socket_path);
  if (!addr) return unexpected(std::string("instance endpoint path too long"));

  UniqueFd listener{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (!listener) return unexpected(errno_text("cannot create the instance endpoint"));
  ::unlink(socket_path.c_str());
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
      ::listen(listener.get(), 16) != 0)
    return unexpected(errno_text("cannot listen on the instance endpoint"));
  std::unique_ptr<HandoverEndpoint> endpoint(
      new HandoverEndpoint(socket_path, std::move(listener), std::move(callback)));
  endpoint->watch_listener();
  return endpoint;
}

HandoverEndpoint::HandoverEndpoint(std::filesystem::path socket_path, UniqueFd listener,
                                   SingleInstance::Callback callback)
    : socket_path_(std::move(socket_path)),
      listener_(std::move(listener)),
      context_(g_main_context_ref_thread_default()),
      callback_(std::make_shared<const SingleInstance::Callback>(std::move(callback))) {}

HandoverEndpoint::~HandoverEndpoint() {
  pending_.clear();
  listener_watch_.reset();
  resume_timer_.reset();
  listener_.reset();
  ::unlink(socket_path_.c_str());
  g_main_context_unref(context_);
}

void HandoverEndpoint::watch_listener() {
  listener_watch_ = GlibSource::fd_watch(context_, listener_.get(), kListenerPriority, on_listener, this);
}

gboolean HandoverEndpoint::on_listener(int, GIOCondition, gpointer self) {
  static_cast<HandoverEndpoint*>(self)->accept_waiting();
  return G_SOURCE_CONTINUE;
}

gboolean HandoverEndpoint::on_resume(gpointer self) {
  auto* endpoint = static_cast<HandoverEndpoint*>(self);
  endpoint->resume_timer_.reset();
  endpoint->watch_listener();
  return G_SOURCE_REMOVE;
}

void HandoverEndpoint::accept_waiting() {
  // A bounded batch, then back to the loop, so that the connections just taken are read
  // before more are accepted.
  for (std::size_t taken = 0; taken < kMaxPendingHandovers;) {
    UniqueFd fd{::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)};
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO || errno == EPERM) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors or memory: the socket stays readable, so asking again at once
      // would spin. Leave it alone for a while.
      listener_watch_.reset();
      resume_timer_ = GlibSource::timer(context_, kAcceptRetryDelay, on_resume, this);
      return;
    }
    if (!same_user(fd.get())) continue;  // closed at once, unanswered
    add_connection(std::move(fd));
    ++taken;
  }
}

void HandoverEndpoint::add_connection(UniqueFd fd) {
  if (pending_.size() >= kMaxPendingHandovers) pending_.pop_front();  // the oldest gives way
  auto connection = std::make_unique<Connection>();
  Connection* c = connection.get();
  c->endpoint = this;
  c->fd = std::move(fd);
  c->watch = GlibSource::fd_watch(context_, c->fd.get(), kConnectionPriority, on_connection, c);
  c->deadline = GlibSource::timer(context_, kHandoverDeadline, on_deadline, c);
  pending_.push_back(std::move(connection));
}

gboolean HandoverEndpoint::on_connection(int, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  connection->endpoint->serve(connection, false);
  return G_SOURCE_CONTINUE;  // a finished connection has destroyed its watch already
}

gboolean HandoverEndpoint::on_deadline(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  connection->endpoint->serve(connection, true);
  return G_SOURCE_REMOVE;
}

std::unique_ptr<HandoverEndpoint::Connection> HandoverEndpoint::take(Connection* connection) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& c) { return c.get() == connection; });
  std::unique_ptr<Connection> owned = std::move(*it);
  pending_.erase(it);
  return owned;
}

void HandoverEndpoint::serve(Connection* connection, bool final) {
  HandoverReader& reader = connection->reader;
  bool ended = false;  // the peer closed its side, or the connection failed
  char buffer[16384];
  while (reader.status() == HandoverReader::Status::NeedMore) {
    const ssize_t n = ::recv(connection->fd.get(), buffer, sizeof buffer, 0);
    if (n > 0) {
      reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  if (reader.status() == HandoverReader::Status::NeedMore && !ended && !final) return;  // wait for more

  std::unique_ptr<Connection> done = take(connection);
  done->watch.reset();
  done->deadline.reset();
  if (reader.status() != HandoverReader::Status::Complete) return;  // dropped unanswered

  if (reader.id() == kHandoverMessageId) {
    // The callback may release the endpoint: hold on to the callback and touch nothing of
    // the endpoint afterwards.
    const auto callback = callback_;
    (*callback)(decode_handover_text(reader.data()));
  }
  // Other identifiers are answered as handled and ignored.
  const char ack = 1;
  (void)!::send(done->fd.get(), &ack, 1, MSG_NOSIGNAL);
}

}  // namespace qv
