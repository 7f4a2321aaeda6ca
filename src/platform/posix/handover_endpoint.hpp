#pragma once
// The running instance's side of the POSIX hand-over: a listening Unix socket watched from
// a GLib main context, and the connections of second starts until each has delivered its
// message. Private to the POSIX back end.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "platform/posix/glib_source.hpp"
#include "platform/posix/handover_wire.hpp"
#include "platform/posix/unique_fd.hpp"
#include "platform/single_instance.hpp"
#include "util/expected.hpp"

namespace qv {

class HandoverEndpoint {
 public:
  // Replaces whatever is at `socket_path` (the lock proves that no live instance owns it)
  // and listens there, watched from the calling thread's default main context.
  static Expected<std::unique_ptr<HandoverEndpoint>, std::string> open(const std::filesystem::path& socket_path,
                                                                       SingleInstance::Callback callback);
  ~HandoverEndpoint();  // closes every connection and the socket, and removes its file
  HandoverEndpoint(const HandoverEndpoint&) = delete;
  HandoverEndpoint& operator=(const HandoverEndpoint&) = delete;

 private:
  struct Connection;
  HandoverEndpoint(std::filesystem::path socket_path, UniqueFd listener, SingleInstance::Callback callback);

  static gboolean on_listener(int fd, GIOCondition condition, gpointer self);
  static gboolean on_connection(int fd, GIOCondition condition, gpointer connection);

  void watch_listener();
  void accept_waiting();
  void add_connection(UniqueFd fd);
  // Reads what the peer has sent; delivers, drops or keeps the connection.
  void serve(Connection* connection);
  std::unique_ptr<Connection> take(Connection* connection);

  std::filesystem::path socket_path_;
  UniqueFd listener_;
  GMainContext* context_;
  std::shared_ptr<const SingleInstance::Callback> callback_;
  GlibSource listener_watch_;
  std::list<std::unique_ptr<Connection>> pending_;
};

}  // namespace qv
