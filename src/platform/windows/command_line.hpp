#pragma once
// A process's command line as CommandLineToArgvW (and the C runtime) will split it again;
// private to the Windows back end.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The program path, always quoted (a path holds no quote and may hold spaces), then each
// argument: as it is when it needs no quoting, otherwise in quotes, with the backslashes
// before a quote or before the closing quote doubled and each quote escaped.
std::wstring windows_command_line(std::wstring_view program, const std::vector<std::wstring>& args);

}  // namespace qv
