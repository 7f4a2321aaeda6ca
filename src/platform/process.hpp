#pragma once
// A child process owned by its handle: started with the standard streams on the null
// device, the parent's environment and working folder, and no other inherited handles.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace qv {

class ChildProcess {
 public:
  // How long terminate() lets the process end on its own before it is killed.
  static constexpr std::chrono::milliseconds kDefaultGrace{3000};

  // Starts `program` with `args` (not including the program itself). The error is the
  // operating system's text.
  static Expected<ChildProcess, std::string> start(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // terminate()

  // Asks without waiting: nullopt while it runs, its exit status once it has ended (the
  // signal number + 128 when a signal ended it). The error is the operating system's text.
  Expected<std::optional<int>, std::string> try_wait();

  // Asks the process to end, kills it if it is still alive after `grace`, and waits for
  // it without a time limit. Errors are dropped; safe to call more than once.
  void terminate(std::chrono::milliseconds grace = kDefaultGrace) noexcept;

  int pid() const noexcept { return pid_; }

 private:
  explicit ChildProcess(int pid) noexcept : pid_(pid) {}
  void reaped(int status) noexcept;

  int pid_ = -1;
  bool done_ = true;  // reaped (or gone): the pid must never be signalled again
  std::optional<int> exit_status_;
};

}  // namespace qv
