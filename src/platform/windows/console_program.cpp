#include "platform/console_program.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qv {
namespace {

std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(utf8_of(wide[i]));
  ::LocalFree(wide);
  return args;
}

Expected<void, std::string> use_binary_standard_streams() {
  std::fflush(stdout);
  for (std::FILE* stream : {stdin, stdout}) {
    const int descriptor = ::_fileno(stream);
    if (descriptor < 0) continue;  // not open: nothing to translate
    if (::_setmode(descriptor, _O_BINARY) == -1) return unexpected(std::string(std::strerror(errno)));
  }
  return {};
}

}  // namespace qv
