#pragma once
// The single-instance facility on the main loop: the first instance listens for
// hand-overs and calls back on the main thread for each; a second start hands over its
// working folder and arguments and ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"
#include "util/expected.hpp"

namespace qv::shell {

class SingleInstanceGuard {
 public:
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

  explicit SingleInstanceGuard(Callback callback);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Looks for a running instance. Returns the role; HandedOver means the running instance
  // has handled this start's hand-over and this process should end.
  Expected<SingleInstance::Role, std::string> setup(const std::string& identifier,
                                                    const std::vector<std::string>& args);
  // Closes the endpoint and releases the lock.
  void release();

 private:
  struct Connection;
  static int on_incoming(int fd, unsigned condition, void* self);
  static int on_readable(int fd, unsigned condition, void* connection);
  void finish(Connection* connection);

  Callback callback_;
  std::unique_ptr<SingleInstance> instance_;
  unsigned listen_source_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
};

// The working folder as text: empty when it cannot be found or is not valid UTF-8.
std::string current_dir_text();

}  // namespace qv::shell
