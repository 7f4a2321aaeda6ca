#pragma once
// The Windows record of a child process; private to the Windows back end and its test seam.
#include <windows.h>

#include <optional>

#include "platform/process.hpp"
#include "platform/windows/unique_handle.hpp"

namespace qv {

struct ChildProcess::Native {
  UniqueHandle process;
  UniqueHandle thread;  // the main thread's
  UniqueHandle job;     // holds the process and all it starts; closing it ends them
  DWORD id = 0;
  bool done = false;  // ended and its handles closed
  // The exit code once it ended. Only tests look at it.
  std::optional<int> exit_status;
};

}  // namespace qv
