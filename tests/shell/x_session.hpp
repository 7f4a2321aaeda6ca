#pragma once
// What the window tests need around the program: child processes with their own
// environment, a private X display (Xvfb, optionally with the openbox window manager),
// the X tools that look at it, and folders for HOME and the XDG variables.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "support/eventually.hpp"

namespace qv::testing {

using namespace std::chrono_literals;

class ChildRun {
 public:
  ChildRun() = default;
  // Starts argv[0] (a path) with exactly `env`; stdout and stderr go to the given files.
  ChildRun(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
           const std::filesystem::path& out, const std::filesystem::path& err);
  ChildRun(ChildRun&& other) noexcept;
  ChildRun& operator=(ChildRun&& other) noexcept;
  ~ChildRun();  // SIGKILL and reap when still running

  pid_t pid() const { return pid_; }
  // The exit code (128 + signal when killed), or nothing when it still runs after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void terminate();

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
};

class XSession {
 public:
  // A fresh Xvfb on a display number that Xvfb picks itself, 1280 x 1024.
  explicit XSession(bool window_manager);
  ~XSession();

  const std::string& display() const { return display_; }
  std::map<std::string, std::string> env(const std::filesystem::path& root) const;

  // Runs an X tool to its end and gives its standard output.
  std::string tool(const std::vector<std::string>& argv) const;

  // Windows whose title is exactly `title`.
  std::vector<unsigned long> find_windows(const std::string& title) const;
  std::optional<unsigned long> wait_for_window(const std::string& title, std::chrono::milliseconds limit) const;
  // Asks a window to close as its close button does (WM_DELETE_WINDOW).
  void request_close(unsigned long window) const;

 private:
  std::filesystem::path scratch_;
  std::string display_;
  std::optional<ChildRun> xvfb_, wm_;
};

// Makes HOME and the XDG folders under `root` (the runtime folder private, 0700).
void make_user_folders(const std::filesystem::path& root);

std::string read_text(const std::filesystem::path& path);

}  // namespace qv::testing
