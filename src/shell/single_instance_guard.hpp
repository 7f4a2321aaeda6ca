#pragma once
// The single-instance facility: the first instance hears each second start on the main
// thread and calls back; a second start hands over its working folder and arguments and
// ends.
#include <functional>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"
#include "util/expected.hpp"

namespace qv::shell {

class SingleInstanceGuard {
 public:
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

  explicit SingleInstanceGuard(Callback callback);
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Looks for a running instance; on the main thread, whose loop then delivers the
  // hand-overs. HandedOver means the running instance has handled this start's hand-over
  // and this process should end.
  Expected<SingleInstance::Role, std::string> setup(const std::string& identifier,
                                                    const std::vector<std::string>& args);
  // Stops listening and releases the lock, at exit.
  void release();

 private:
  Callback callback_;
  SingleInstance instance_;
};

}  // namespace qv::shell
