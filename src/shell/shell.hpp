#pragma once
// The desktop shell's entry: puts the application together and runs it until the window
// "main" closes. Never returns: the process ends with exit code 0, or 101 after a fatal
// error.
#include <functional>
#include <string>
#include <vector>

#include "api_client/api_client.hpp"
#include "core/invoke.hpp"
#include "shell/assets.hpp"
#include "shell/web_host.hpp"

namespace qv::shell {

struct RunOptions {
  // The page to serve; the one built into dist/ when null.
  const PageFiles* page = nullptr;
  ApiClientOptions api;
  // Test programs only: sees each of the program's own commands before the command table
  // (returns true when it answered the call); sees each window before its page loads; the
  // page's console messages go to standard output.
  std::function<bool(InvokeCall&)> command_hook;
  std::function<void(WebWindow&)> on_window;
  bool page_console_to_stdout = false;
};

// The arguments as the system gives them (on Windows from the wide command line; argv is
// not read there).
[[noreturn]] void run(int argc, char** argv, RunOptions options = {});
// The arguments as given, the program's path first: for a flavour of the program that
// takes some of them away first.
[[noreturn]] void run(std::vector<std::string> args, RunOptions options = {});

}  // namespace qv::shell
