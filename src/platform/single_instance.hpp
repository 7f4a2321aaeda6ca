#pragma once
// One running instance per user: a lock held by the running instance and a hand-over
// endpoint through which a second start passes its working folder and arguments.
// On Linux the lock is a flock()ed file and the endpoint a Unix stream socket, both in
// $XDG_RUNTIME_DIR (or a private 0700 folder under /tmp).
#include <filesystem>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv {

// The folder that holds the lock and the endpoint: $XDG_RUNTIME_DIR when it is an
// absolute folder, else /tmp/<identifier>-<uid>, created 0700 and refused unless it is a
// real folder of this user that nobody else can enter.
Expected<std::filesystem::path, std::string> instance_runtime_dir(std::string_view identifier);

class SingleInstance {
 public:
  enum class Role {
    First,       // holds the lock and listens on the endpoint
    HandedOver,  // another instance took the hand-over; this process ends
    Ordinary,    // the lock is held but no endpoint answers: start without the guard
  };

  // Takes the lock "<identifier>-sim" in `dir`; failing that, writes `handover_message`
  // (already framed) to the endpoint "<identifier>-siw" and waits until the running
  // instance has answered that it handled it.
  static Expected<SingleInstance, std::string> start(const std::filesystem::path& dir, std::string_view identifier,
                                                     std::string_view handover_message);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();  // release()

  Role role() const { return role_; }
  // The listening socket of the first instance (non-blocking), -1 otherwise.
  int listen_fd() const { return listen_fd_; }

  // Accepts one waiting connection (non-blocking, close-on-exec). -1 when none is
  // waiting or when the peer is not this user (that connection is closed at once).
  int accept_same_user() const;

  // Closes the endpoint (removing its socket file) and releases the lock.
  void release();

 private:
  SingleInstance() = default;
  Role role_ = Role::Ordinary;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
};

// Writes the one-byte answer that tells the second process its hand-over was handled.
void acknowledge_handover(int fd);

}  // namespace qv
