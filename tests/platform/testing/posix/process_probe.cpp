/*
 * Reads a child's process id and recorded exit status from its native side, sends it SIGKILL, and
 * uses a signal-0 kill to test whether an id still names a process.
 */
#include "platform/testing/process_probe.hpp"

#include <signal.h>

#include <cerrno>

#include "platform/posix/process_native.hpp"

namespace qv {

// Dereferences the child's native_ pointer unchecked, so each probe needs a child whose native
// side exists.
struct ChildProcessAccess {
  static const ChildProcess::Native& native(const ChildProcess& child) { return *child.native_; }
};

namespace testing {

std::int64_t process_id(const ChildProcess& child) { return ChildProcessAccess::native(child).pid; }

bool kill_from_outside(const ChildProcess& child) {
  return ::kill(static_cast<pid_t>(process_id(child)), SIGKILL) == 0;
}

// A zombie still answers kill(pid, 0); only a reaped process is gone.
bool process_gone(std::int64_t id) { return ::kill(static_cast<pid_t>(id), 0) == -1 && errno == ESRCH; }

std::optional<int> recorded_exit_status(const ChildProcess& child) {
  return ChildProcessAccess::native(child).exit_status;
}

}  // namespace testing
}  // namespace qv
