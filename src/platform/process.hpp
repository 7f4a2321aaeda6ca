#pragma once
// A child process owned by its handle: started with the standard streams on the null
// device and the parent's environment and working folder. POSIX: no other descriptor is
// inherited. Windows: CreateProcessW with handle inheritance on and CREATE_UNICODE_ENVIRONMENT
// (and CREATE_SUSPENDED until it is in its job); the back end makes no handle inheritable
// but the null device's, so nothing else of ours goes along. The native handle (a process
// id on POSIX, process, thread and job handles on Windows) stays inside the back end.
//
// The child cannot outlive its parent, and what it starts goes with it:
// - Linux: it leads a process group of its own, and terminate() ends the whole group; it
//   is killed (SIGKILL) when the thread that started it ends, so start it from a thread
//   that lives as long as the process (the runtime's blocking thread does) when it is to
//   live until the process ends, however the process ends.
// - Windows: it runs in a job of its own that ends every process in it when the job's
//   last handle closes, which is ours: when the ChildProcess lets it go, or when the
//   client ends, however it ends. terminate() ends the whole job.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace qv {

class ChildProcess {
 public:
  // How long terminate() lets the process end on its own, once asked to, before it is
  // ended by force (POSIX: SIGTERM, then SIGKILL). Windows has no such request:
  // terminate() ends the process at once with TerminateProcess and exit code 1.
  static constexpr std::chrono::milliseconds kDefaultGrace{3000};

  enum class Status { Running, Ended };

  // Starts `program` with `args` (not including the program itself). The error is the
  // operating system's text.
  static Expected<ChildProcess, std::string> start(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;  // terminates the process it held
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // terminate()

  // Asks without waiting whether the process still runs; once it has ended the answer
  // stays Ended. How it ended means nothing to the client and is not told. The error is
  // the operating system's text.
  Expected<Status, std::string> poll();

  // Ends the process: asks it to end, ends it by force if it is still alive after
  // `grace` (Windows: at once), and waits for it without a time limit. Errors are dropped;
  // safe to call more than once.
  void terminate(std::chrono::milliseconds grace = kDefaultGrace) noexcept;

  // The back end's own record of the process; complete only inside the back end.
  struct Native;

 private:
  explicit ChildProcess(std::unique_ptr<Native> native) noexcept;
  // Tests reach the native handle through this (tests/platform/testing); the product never does.
  friend struct ChildProcessAccess;

  std::unique_ptr<Native> native_;  // null once moved from
};

}  // namespace qv
