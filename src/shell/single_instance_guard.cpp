#include "shell/single_instance_guard.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "json/json.hpp"
#include "shell/handover_message.hpp"

namespace qv::shell {

struct SingleInstanceGuard::Connection {
  SingleInstanceGuard* guard;
  int fd;
  unsigned source = 0;
  HandoverReader reader;
};

SingleInstanceGuard::SingleInstanceGuard(Callback callback) : callback_(std::move(callback)) {}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

std::string current_dir_text() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return is_valid_utf8(buffer) ? buffer : std::string();
}

Expected<SingleInstance::Role, std::string> SingleInstanceGuard::setup(const std::string& identifier,
                                                                       const std::vector<std::string>& args) {
  auto dir = instance_runtime_dir(identifier);
  if (!dir) return unexpected(dir.error());
  const std::string message = frame_handover(kHandoverMessageId, encode_handover_text(current_dir_text(), args));
  auto instance = SingleInstance::start(*dir, identifier, message);
  if (!instance) return unexpected(instance.error());
  instance_ = std::make_unique<SingleInstance>(std::move(*instance));
  if (instance_->role() == SingleInstance::Role::First)
    listen_source_ = g_unix_fd_add(instance_->listen_fd(), G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(on_incoming), this);
  return instance_->role();
}

int SingleInstanceGuard::on_incoming(int, unsigned, void* data) {
  auto* self = static_cast<SingleInstanceGuard*>(data);
  for (int fd; (fd = self->instance_->accept_same_user()) >= 0;) {
    auto connection = std::make_unique<Connection>(Connection{self, fd, 0, {}});
    connection->source =
        g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      reinterpret_cast<GUnixFDSourceFunc>(on_readable), connection.get());
    self->connections_.push_back(std::move(connection));
  }
  return G_SOURCE_CONTINUE;
}

int SingleInstanceGuard::on_readable(int fd, unsigned, void* data) {
  auto* connection = static_cast<Connection*>(data);
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  auto status = n > 0 ? connection->reader.feed(std::string_view(buffer, static_cast<size_t>(n)))
                      : HandoverReader::Status::TooLarge;  // ended before a whole message
  if (status == HandoverReader::Status::NeedMore) return G_SOURCE_CONTINUE;
  connection->source = 0;  // removed by returning G_SOURCE_REMOVE
  if (status == HandoverReader::Status::Complete) {
    if (connection->reader.id() == kHandoverMessageId) {
      Handover handover = decode_handover_text(connection->reader.data());
      connection->guard->callback_(std::move(handover.args), std::move(handover.cwd));
    }
    // Other identifiers are answered as handled and ignored.
    acknowledge_handover(fd);
  }
  connection->guard->finish(connection);
  return G_SOURCE_REMOVE;
}

void SingleInstanceGuard::finish(Connection* connection) {
  ::close(connection->fd);
  std::erase_if(connections_, [&](const std::unique_ptr<Connection>& c) { return c.get() == connection; });
}

void SingleInstanceGuard::release() {
  if (listen_source_) g_source_remove(std::exchange(listen_source_, 0));
  for (auto& c : connections_) {
    if (c->source) g_source_remove(c->source);
    ::close(c->fd);
  }
  connections_.clear();
  if (instance_) instance_->release();
}

}  // namespace qv::shell
