#pragma once
// Ending the program at once, with an exit code: no clean-up of the C runtime, the C++
// statics or the system libraries runs, and threads still at work end with it.

namespace qv {

// POSIX: _Exit. Windows: TerminateProcess on the program itself; ExitProcess would first run
// every library's detach code while the other threads are halted mid-call, which can stall
// the exit (under Wine long enough for the process to be killed and its exit code lost).
[[noreturn]] void end_this_process(int exit_code);

}  // namespace qv
