#include "platform/testing/process_probe.hpp"

#include <windows.h>

#include "platform/windows/process_native.hpp"
#include "platform/windows/unique_handle.hpp"

namespace qv {

struct ChildProcessAccess {
  static const ChildProcess::Native& native(const ChildProcess& child) { return *child.native_; }
};

namespace testing {

std::int64_t process_id(const ChildProcess& child) { return ChildProcessAccess::native(child).id; }

bool kill_from_outside(const ChildProcess& child) {
  UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process_id(child))));
  return process && ::TerminateProcess(process.get(), 9);
}

// A process object lives while any handle to it is open. Ours are closed once it has
// ended, but the system may hold it a little longer (Wine's server does, for about half a
// second): an ended process counts as gone as well.
bool process_gone(std::int64_t id) {
  UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
  if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

std::optional<int> recorded_exit_status(const ChildProcess& child) {
  return ChildProcessAccess::native(child).exit_status;
}

}  // namespace testing
}  // namespace qv
