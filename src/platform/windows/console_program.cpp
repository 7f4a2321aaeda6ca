/*
 * Gives the program's arguments as UTF-8 from the wide command line, not the code-page argv, and
 * switches standard input and output to binary mode.
 */
#include "platform/console_program.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/windows/system_text.hpp"
#include "platform/windows/unique_handle.hpp"

namespace qv {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  const LocalMemory<LPWSTR> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
  // When the system cannot split the command line, argv is used as it is.
  if (wide.get() == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(to_utf8(wide.get()[i]));
  return args;
}

Expected<void, std::string> use_binary_standard_streams() {
  // Text still buffered for stdout is written out before its mode changes.
  std::fflush(stdout);
  for (std::FILE* stream : {stdin, stdout}) {
    const int descriptor = ::_fileno(stream);
    if (descriptor < 0) continue;  // not open: nothing to translate
    if (::_setmode(descriptor, _O_BINARY) == -1) return unexpected(std::string(std::strerror(errno)));
  }
  return {};
}

}  // namespace qv
