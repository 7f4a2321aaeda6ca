#pragma once
// A program started for a test with pipes on its standard input and output.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qv::testing {

class SpawnedProcess {
 public:
  // Throws std::runtime_error when the program cannot be started. `environment` ("NAME=value"
  // entries) is added to the test's own, replacing entries of the same name.
  explicit SpawnedProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
  ~SpawnedProcess();  // SIGKILL and reap, if still running
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  void write_line(const std::string& line);
  void close_input();
  // Closes the reading end of the program's standard output, as a reader that went away.
  void close_output();
  // The next output line, or nullopt at end of output or after `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // Every remaining line until end of output (bounded by `limit`).
  std::vector<std::string> read_remaining(std::chrono::milliseconds limit);
  void signal(int sig);
  // The exit code, or nullopt when it did not end within `limit` (or ended by a signal).
  std::optional<int> wait(std::chrono::milliseconds limit);

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

}  // namespace qv::testing
