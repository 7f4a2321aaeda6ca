#pragma once
// The running instance's side of the POSIX hand-over: a listening Unix socket watched from
// a GLib main context, and the connections of second starts until each has delivered its
// message. Private to the POSIX back end.
//
// Any process of the same user can connect, so what a peer can hold is bounded: at most
// kMaxPendingHandovers connections wait at once (a new one pushes out the oldest), each
// gets kHandoverDeadline to send its whole message, and when accepting fails for want of
// descriptors or memory the socket is left alone for kAcceptRetryDelay instead of being
// asked again at once.
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/glib_source.hpp"
#include "platform/posix/handover_wire.hpp"
#include "platform/posix/unique_fd.hpp"
#include "platform/single_instance.hpp"
#include "util/expected.hpp"

namespace qv {

inline constexpr std::size_t kMaxPendingHandovers = 8;
inline constexpr std::chrono::milliseconds kHandoverDeadline{2000};
inline constexpr std::chrono::milliseconds kAcceptRetryDelay{250};

// The endpoint's socket address; none when the path does not fit one.
std::optional<sockaddr_un> unix_address(const std::filesystem::path& path);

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
  static gboolean on_resume(gpointer self);
  static gboolean on_connection(int fd, GIOCondition condition, gpointer connection);
  static gboolean on_deadline(gpointer connection);

  void watch_listener();
  void accept_waiting();
  void add_connection(UniqueFd fd);
  // Reads what the peer has sent; delivers, drops or keeps the connection. `final`: the
  // deadline has passed, so a message still incomplete is dropped.
  void serve(Connection* connection, bool final);
  std::unique_ptr<Connection> take(Connection* connection);

  std::filesystem::path socket_path_;
  UniqueFd listener_;
  GMainContext* context_;
  std::shared_ptr<const SingleInstance::Callback> callback_;
  GlibSource listener_watch_;
  GlibSource resume_timer_;
  std::list<std::unique_ptr<Connection>> pending_;  // oldest first
};

}  // namespace qv
