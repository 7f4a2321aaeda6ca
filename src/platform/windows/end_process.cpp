#include "platform/end_process.hpp"

#include <windows.h>

#include <cstdlib>

namespace qv {

void end_this_process(int exit_code) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exit_code));
  // Only if the system refused to end the process.
  std::_Exit(exit_code);
}

}  // namespace qv
