#pragma once
// The POSIX record of a child process; private to the POSIX back end and its test seam.
#include <sys/types.h>

#include <optional>

#include "platform/process.hpp"

namespace qv {

struct ChildProcess::Native {
  pid_t pid = -1;
  bool ended = false;  // ended, not yet reaped: its id and its group's are still ours
  bool done = false;   // reaped (or gone): the id must never be signalled again
  // The wait status turned into a number: the exit code, or the signal number + 128 when
  // a signal ended it. Only tests look at it.
  std::optional<int> exit_status;
};

}  // namespace qv
